local function main()
    local l = {}
    local x = 12345
    for i = 1, 100000 do
        x = (x * 1103515245 + 12345) % 2147483648
        l[i] = x
    end
    table.sort(l)
    local t = 0
    for i, v in ipairs(l) do
        t = t + v * ((i - 1) % 10)
    end
    print(l[1] .. " " .. l[100000] .. " " .. t)
end

main()
