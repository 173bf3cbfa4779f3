#pragma once

#include <SDL_rwops.h>

namespace loamwick
{
	class DataSource;

	/// An SDL stream that reads the source in the pieces the decoder asks for, so no copy of the
	/// whole file is made. It keeps SDL's own conventions: a read returns the whole objects it
	/// copied (0 at the end, -1 on a failure of the source), a seek stays within the data. Bytes
	/// a read could not deliver are zeroed: decoders that ignore a short count then see an
	/// invalid stream and stop, where leftover buffer contents would let them read the same
	/// chunk again and again. The source must outlive the stream; SDL_RWclose frees it.
	SDL_RWops *open_source_rwops(DataSource &source);
}
