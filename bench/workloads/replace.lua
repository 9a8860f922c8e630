-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function main()
    local text = string.rep("lorem ipsum dolor sit amet, consectetur adipiscing elit\n", 18725 * scale)
    local once = string.gsub(text, "ipsum", "IPSUM!")
    local twice = string.gsub(once, "t", "tt")
    print(#text .. " " .. #once .. " " .. #twice)
end

main()
