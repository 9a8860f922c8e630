-- The size factor: the number in scale.txt when there is one, else 1.
local function scale()
    local f = io.open("scale.txt")
    if not f then return 1 end
    local k = math.tointeger(tonumber(f:read("l")))
    f:close()
    return k
end

local function main()
    local text = string.rep("lorem ipsum dolor sit amet, consectetur adipiscing elit\n", 18725 * scale())
    local once = string.gsub(text, "ipsum", "IPSUM!")
    local twice = string.gsub(once, "t", "tt")
    print(#text .. " " .. #once .. " " .. #twice)
end

main()
