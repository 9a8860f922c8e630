-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

-- Lua strings are immutable: text is built in a table of pieces and
-- joined once, as Lua programs do.
local function main()
    local pieces = {}
    for i = 0, 100000 * scale - 1 do
        table.insert(pieces, tostring(i))
    end
    local s = table.concat(pieces)
    print(#s)
end

main()
