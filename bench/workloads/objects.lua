-- The size factor: the number in scale.txt when there is one, else 1.
local file = io.open("scale.txt")
local scale = file and file:read("n") or 1

local Acc = {}
Acc.__index = Acc

function Acc.new()
    return setmetatable({ n = 0 }, Acc)
end

function Acc:add(k)
    self.n = self.n + k
end

local function main()
    local n = 100000 * scale
    local total = 0
    for i = 0, n - 1 do
        local c = Acc.new()
        c:add(i)
        c:add(1)
        total = total + c.n
    end
    print(total)
end

main()
