-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function main()
    local n = 1000000 * scale
    local s = 0
    for i = 0, n - 1 do
        s = s + i
    end
    print(s)
end

main()
