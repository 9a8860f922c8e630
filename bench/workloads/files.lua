-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local function main()
    local n = 1000 * scale
    local same, total = 0, 0
    for i = 0, n - 1 do
        local p = "f" .. i .. ".txt"
        local body = string.rep("data " .. i .. "\n", 20) .. "end"
        local out = assert(io.open(p, "w"))
        out:write(body)
        out:close()
        local input = assert(io.open(p, "r"))
        local back = input:read("a")
        input:close()
        if back == body then same = same + 1 end
        total = total + #back
    end
    print(same .. " " .. total)
end

main()
