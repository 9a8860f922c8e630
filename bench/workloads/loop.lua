-- The size factor: the number in scale.txt when there is one, else 1.
local function scale()
    local f = io.open("scale.txt")
    if not f then return 1 end
    local k = math.tointeger(tonumber(f:read("l")))
    f:close()
    return k
end

local function main()
    local n = 1000000 * scale()
    local s = 0
    for i = 0, n - 1 do
        s = s + i
    end
    print(s)
end

main()
