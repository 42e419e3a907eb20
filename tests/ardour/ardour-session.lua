-- A session in Ardour, scripted (ardour7-lua, on the JACK server the calling script started):
-- KESTO's LV2 on an audio track, every parameter read through Ardour's plug-in control API,
-- a few set, the test signal played through the track and recorded, the session saved,
-- closed, reopened and read back. Settings come from the environment (ardour-session.sh).
local uri = os.getenv ("KESTO_LV2_URI")
local dir = os.getenv ("KESTO_SESSION_DIR")
local handshake = os.getenv ("KESTO_HANDSHAKE") -- a folder shared with the calling script
local client = "kesto-ardour"
io.stdout:setvbuf ("line")
local failures = 0

local function check (ok, what)
	if not ok then
		failures = failures + 1
		print ("FAIL: " .. what)
	end
end

-- The plug-in's controls as Ardour holds them: name, value, declared default and range.
local function controls (proc)
	local plugin = proc:to_insert ():plugin (0)
	local list = { count = 0 } -- by control number, from 0
	for port = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (port) and plugin:parameter_is_input (port) then
			local pd = ARDOUR.ParameterDescriptor ()
			plugin:get_parameter_descriptor (port, pd)
			local n = list.count
			local value = ARDOUR.LuaAPI.get_processor_param (proc, n, false)
			list[n] = { name = pd.label, value = value, default = pd.normal, lower = pd.lower, upper = pd.upper }
			list.count = n + 1
		end
	end
	return list
end

local function close (a, b) return math.abs (a - b) <= 1e-5 * math.max (1, math.abs (b)) end

-- The calling script plays the test signal through the track while this one waits: it is told
-- by a file "<step>.ready" and answers with "<step>.done" (or "<step>.failed").
local function playThrough (step)
	io.open (handshake .. "/" .. step .. ".ready", "w"):close ()
	for _ = 1, 1200 do
		ARDOUR.LuaAPI.usleep (100000)
		local done = io.open (handshake .. "/" .. step .. ".done")
		if done then
			done:close ()
			return
		end
		local failed = io.open (handshake .. "/" .. step .. ".failed")
		if failed then
			failed:close ()
			break
		end
	end
	check (false, "the test signal through the track (" .. step .. ")")
end

assert (AudioEngine:set_backend ("JACK", client, ""))
assert (AudioEngine:start (false) == 0, "Ardour could not join the JACK server")

-- A new session, one stereo audio track, KESTO on it.
local s = create_session (dir, "kesto", 48000)
assert (s, "no session")
local track = s:new_audio_track (2, 2, nil, 1, "KESTO", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
-- The track plays what comes in, with the transport stopped too.
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local proc = ARDOUR.LuaAPI.new_plugin (s, uri, ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "Ardour does not find " .. uri)
assert (track:add_processor_by_index (proc, 0, nil, true) == 0)

-- Every value Ardour shows on insertion is the parameter's default (the issue was a column of 0s).
local c = controls (proc)
print ("controls: " .. c.count)
check (c.count >= 53, "53 parameters and the host's own ports")
for n = 0, c.count - 1 do
	local p = c[n]
	print (string.format ("  %2d %-22s %10.4f  default %10.4f  [%g, %g]", n, p.name, p.value, p.default, p.lower, p.upper))
	check (close (p.value, p.default), p.name .. " shows " .. p.value .. ", its default is " .. p.default)
end
-- A few, against the values the plug-in's window shows on a new instance.
local known = { [0] = { "BRASA encendido", 0 }, [1] = { "BRASA DRIVE", 0.69 }, [24] = { "Orden de pedales", 0 },
	[25] = { "Banda Graves", 0 }, [38] = { "LFO 1 ritmo", 2 }, [45] = { "LFO 3 forma", 3 },
	[49] = { "Entrada", 0 }, [51] = { "Mix", 1 }, [52] = { "Bypass", 0 } }
for n, want in pairs (known) do
	check (c[n].name == want[1], "control " .. n .. " is " .. c[n].name .. ", not " .. want[1])
	check (close (c[n].value, want[2]), want[1] .. " reads " .. c[n].value .. ", not " .. want[2])
end

-- Set from Lua, as a user does in the generic view: BRASA on and driven, output -6 dB.
local settings = { [0] = 1, [1] = 0.8, [2] = 0.6, [50] = -6 }
for n, value in pairs (settings) do
	check (ARDOUR.LuaAPI.set_processor_param (proc, n, value), "setting control " .. n)
end
ARDOUR.LuaAPI.usleep (300000)
playThrough ("got")

local function readBack (proc, when)
	local r = controls (proc)
	for n = 0, r.count - 1 do
		local want = settings[n] or c[n].default
		check (close (r[n].value, want), when .. ": " .. r[n].name .. " reads " .. r[n].value .. ", not " .. want)
	end
end
readBack (proc, "before saving")

check (s:save_state ("", false, false, false, false, false) == 0, "saving the session")
close_session ()

-- Reopened: the same values, and the same sound.
s = load_session (dir, "kesto")
assert (s, "the session did not reopen")
local route = s:route_by_name ("KESTO")
assert (not route:isnil (), "no track KESTO after reopening")
local reopened = route:nth_plugin (0)
check (not reopened:isnil () and reopened:display_name () == "KESTO", "KESTO is on the reopened track")
readBack (reopened, "reopened")
ARDOUR.LuaAPI.usleep (300000)
playThrough ("got-reopened")
close_session ()

print (failures == 0 and "ARDOUR SESSION: PASS" or ("ARDOUR SESSION: " .. failures .. " failures"))
