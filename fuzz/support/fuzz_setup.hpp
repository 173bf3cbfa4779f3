#pragma once

namespace loamwick::fuzz
{
	/// Sends the engine's three log files to /dev/null in the working directory (unless
	/// LOAMWICK_FUZZ_LOGS is set): a fuzzer logs millions of lines. Call before the first log line.
	void silence_logs();
}
