local zlib = require("zlib")

local words = {}
for word in string.gmatch([[
    the of and to in is was that for on with as by at from his which an be this are were had
    have not but they one it or their been has its more who would when there also other into
    after two first time new some these than only over years most many such during made
    through where before while about between
]], "%S+") do
    words[#words + 1] = word
end

-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

-- 1000 lines of 12 words drawn by the linear congruential sequence, repeated.
local function make_text(k)
    local x = 12345
    local lines = {}
    for i = 1, 1000 do
        local line = {}
        for j = 1, 12 do
            x = (x * 1103515245 + 12345) % 2147483648
            line[j] = words[(x >> 16) % 64 + 1]
        end
        lines[i] = table.concat(line, " ") .. "\n"
    end
    return string.rep(table.concat(lines), 64 * k)
end

local function main()
    local text = make_text(scale)
    local packed = zlib.deflate()(text, "finish")
    local back = zlib.inflate()(packed)
    print(#back .. " " .. (back == text and 1 or 0))
end

main()
