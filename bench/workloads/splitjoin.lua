-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function split(text, sep)
    local pieces, start = {}, 1
    while true do
        local at = string.find(text, sep, start, true)
        if not at then break end
        pieces[#pieces + 1] = string.sub(text, start, at - 1)
        start = at + #sep
    end
    pieces[#pieces + 1] = string.sub(text, start)
    return pieces
end

local function main()
    local text = string.rep("lorem ipsum dolor sit amet, consectetur adipiscing elit\n", 18725 * scale)
    local pieces = split(text, " ")
    local joined = table.concat(pieces, "_")
    print(#text .. " " .. #pieces .. " " .. #joined)
end

main()
