-- The size factor: the number in scale.txt when there is one, else 1.
local function scale()
    local f = io.open("scale.txt")
    if not f then return 1 end
    local k = math.tointeger(tonumber(f:read("l")))
    f:close()
    return k
end

-- Lua strings are immutable: text is built in a table of pieces and
-- joined once, as Lua programs do.
local function main()
    local n = 100000 * scale()
    local pieces = {}
    for i = 0, n - 1 do
        pieces[#pieces + 1] = tostring(i)
    end
    local s = table.concat(pieces)
    print(#s)
end

main()
