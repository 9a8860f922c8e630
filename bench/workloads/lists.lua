-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function main()
    local n = 200000 * scale
    local l = {}
    for i = 0, n - 1 do
        l[#l + 1] = i
    end
    local t = 0
    for _, e in ipairs(l) do
        t = t + e
    end
    print(#l .. " " .. t)
end

main()
