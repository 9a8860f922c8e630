-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function main()
    local l = {}
    local x = 12345
    local n = 100000 * scale
    for i = 1, n do
        x = (x * 1103515245 + 12345) % 2147483648
        l[i] = x
    end
    table.sort(l)
    local t = 0
    for i, v in ipairs(l) do
        t = (t + v * ((i - 1) % 10)) % 1000000007
    end
    print(l[1] .. " " .. l[n] .. " " .. t)
end

main()
