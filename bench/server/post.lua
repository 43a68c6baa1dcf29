-- wrk script: form posts whose bodies are the lines of the file named by QV_BODIES; each wrk
-- thread starts at its own place in the list so that the threads do not repeat each other.
local counter = 0
function setup(thread)
  thread:set("id", counter)
  counter = counter + 1
end

local bodies = {}
local at = 0
function init(args)
  for line in io.lines(os.getenv("QV_BODIES")) do bodies[#bodies + 1] = line end
  at = ((id or 0) * 7919) % #bodies
end

function request()
  at = at % #bodies + 1
  return wrk.format("POST", wrk.path, {["Content-Type"] = "application/x-www-form-urlencoded"}, bodies[at])
end
