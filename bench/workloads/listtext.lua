-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function main()
    local count = 50000 * scale
    local l = {}
    for i = 0, count - 1, 2 do
        l[#l + 1] = i
        l[#l + 1] = "w" .. (i + 1)
    end
    for _ = 1, 4 do
        local t = "(" .. table.concat(l, " ") .. ")"
        l = {}
        for word in string.gmatch(string.sub(t, 2, -2), "%S+") do
            l[#l + 1] = word
        end
    end
    local n, chars = 0, 0
    for _, e in ipairs(l) do
        n = n + 1
        chars = chars + #tostring(e)
    end
    print(n .. " " .. chars)
end

main()
