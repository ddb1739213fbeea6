-- Random byte ranges of RANGE_SIZE bytes within a file of FILE_SIZE bytes (environment), or random
-- segment names seg-N.ts with N below SEGMENTS when that is set.
local fileSize = tonumber(os.getenv("FILE_SIZE") or "0")
local rangeSize = tonumber(os.getenv("RANGE_SIZE") or "1048576")
local segments = tonumber(os.getenv("SEGMENTS") or "0")
local target = os.getenv("TARGET") or "/"

init = function(args)
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16) % 100000)
end

request = function()
  if segments > 0 then
    local n = math.random(0, segments - 1)
    return wrk.format("GET", target .. "seg-" .. n .. ".ts")
  end
  local first = math.random(0, fileSize - rangeSize)
  return wrk.format("GET", target, { ["Range"] = "bytes=" .. first .. "-" .. (first + rangeSize - 1) })
end
