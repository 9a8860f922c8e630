-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

-- 200 more names at the top level, as in the ORVA program.
for i = 0, 199 do _G["g" .. i] = i end

local function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end

local function main()
    local t = 0
    for _ = 1, scale do
        t = t + fib(24)
    end
    print(t)
end

main()
