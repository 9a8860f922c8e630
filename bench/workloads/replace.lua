local function main()
    local text = string.rep("lorem ipsum dolor sit amet, consectetur adipiscing elit\n", 18725)
    local once = string.gsub(text, "ipsum", "IPSUM!")
    local twice = string.gsub(once, "t", "tt")
    print(#text .. " " .. #once .. " " .. #twice)
end

main()
