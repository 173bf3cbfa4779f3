#pragma once

namespace loamwick
{
	/// The engine's one-time set-up, run when the first scene of the process is built; later calls
	/// do nothing.
	void initialize_library();
}
