// Hostile files planted in a copy of the small demo world, each met by the real viewer: every
// one must end within a hard bound of time and memory, with either a working world or exactly one
// clear message in "errors.log", and exit code 0. A viewer still busy at the bound is killed and
// the case fails.
//
// With LOAMWICK_HOSTILE_INPUT_REPORT=FILE each case appends one line to FILE: its name, the
// seconds from the key (or the start) to the end or to the new world's first caption, the peak
// resident memory of its viewers, the exit code and the message. The cases of
// HostileInputMeasure (the demo world plain and with the largest texture the zip archive
// accepts) exist only then. tests/e2e/measure_hostile_input.sh runs them one by one.
#include "e2e/harness/demo_world.hpp"
#include "e2e/harness/viewer_session.hpp"
#include "loamwick/fs/zip_source.hpp"
#include "support/temp_dir.hpp"

#include "formats/map_writer.hpp"
#include "formats/zip_writer.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace loamwick::e2e;
using loamwick::test::ScopedDir;
namespace fs = std::filesystem;
namespace formats = loamwick::formats;

namespace
{
	using Clock = std::chrono::steady_clock;

	constexpr std::uint64_t mib = 1 << 20;
	constexpr std::uint64_t gib = 1 << 30;

	// ---- Files ----

	void write(const fs::path &file, const std::string &bytes)
	{
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		if (!out)
		{
			throw std::runtime_error("can't write " + file.string());
		}
	}

	std::string big_endian(std::uint32_t value)
	{
		return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
			static_cast<char>(value >> 8), static_cast<char>(value)};
	}

	std::string little_endian(std::uint64_t value, int bytes)
	{
		std::string out;
		for (int i = 0; i < bytes; ++i)
		{
			out += static_cast<char>(value >> (8 * i));
		}
		return out;
	}

	std::string png_chunk(const std::string &type, const std::string &data)
	{
		return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
			big_endian(formats::crc32_of(type + data));
	}

	const std::string png_signature = "\x89PNG\r\n\x1A\n";

	std::string png_header(std::uint32_t width, std::uint32_t height, char colour_type)
	{
		return png_chunk("IHDR", big_endian(width) + big_endian(height) + '\x08' + colour_type +
				std::string(3, '\0'));
	}

	/// 45 bytes: the signature, the header of a 1 × 1 image, then a chunk of that type whose
	/// length claims 65535 bytes while the file ends four bytes later.
	std::string png_with_overlong_chunk(const std::string &type)
	{
		return png_signature + png_header(1, 1, '\x02') + big_endian(65535) + type +
			std::string("\x00\x01\x86\xA0", 4);
	}

	struct Deflated
	{
		std::string data;
		std::uint32_t crc = 0;
	};

	/// Raw deflate data of `size` zero bytes, without ever holding them: one compressed mebibyte
	/// that ends in a full flush (so that copies of it join into one stream), repeated, then the
	/// compressed rest with the final block.
	Deflated deflated_zeros(std::uint64_t size)
	{
		const std::string zeros(mib, '\0');
		z_stream stream{};
		if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
				Z_DEFAULT_STRATEGY) != Z_OK)
		{
			throw std::runtime_error("deflateInit2 failed");
		}
		auto compress = [&](std::size_t count, int flush, int expected) {
			std::string out(deflateBound(&stream, count) + 64, '\0');
			stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
			stream.avail_in = static_cast<uInt>(count);
			stream.next_out = reinterpret_cast<Bytef *>(out.data());
			stream.avail_out = static_cast<uInt>(out.size());
			if (deflate(&stream, flush) != expected || stream.avail_in != 0)
			{
				throw std::runtime_error("deflate did not take the zeros");
			}
			out.resize(out.size() - stream.avail_out);
			return out;
		};
		const std::uint64_t blocks = size / mib;
		const auto rest = static_cast<std::size_t>(size % mib);
		const std::string block = compress(mib, Z_FULL_FLUSH, Z_OK);
		const std::string tail = compress(rest, Z_FINISH, Z_STREAM_END);
		deflateEnd(&stream);

		const auto zeros_crc = [&](std::size_t count) {
			return crc32(0, reinterpret_cast<const Bytef *>(zeros.data()),
				static_cast<uInt>(count));
		};
		Deflated result;
		result.data.reserve(block.size() * blocks + tail.size());
		uLong crc = crc32(0, nullptr, 0);
		for (std::uint64_t i = 0; i < blocks; ++i)
		{
			result.data += block;
			crc = crc32_combine(crc, zeros_crc(mib), static_cast<z_off_t>(mib));
		}
		result.data += tail;
		result.crc = static_cast<std::uint32_t>(
			crc32_combine(crc, zeros_crc(rest), static_cast<z_off_t>(rest)));
		return result;
	}

	/// An entry that declares and really inflates to `size` zero bytes. A size that does not fit
	/// below 0xFFFFFFFF also gets the Zip64 field that a writer must add for it, so that readers
	/// with and without Zip64 see the same size.
	formats::ZipEntry zero_bomb(const std::string &name, std::uint64_t size)
	{
		Deflated zeros = deflated_zeros(size);
		formats::ZipEntry entry{.name = name, .method = 8};
		if (size >= 0xFFFFFFFFu)
		{
			entry.extra = little_endian(1, 2) + little_endian(16, 2) + little_endian(size, 8) +
				little_endian(zeros.data.size(), 8);
		}
		entry.crc = zeros.crc;
		entry.uncompressed_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
		entry.data = std::move(zeros.data);
		return entry;
	}

	/// The world's update archive with `sand` as its sand texture; water and sky are the
	/// directory's stand-ins.
	void write_update_zip(const fs::path &world, formats::ZipEntry sand)
	{
		formats::ZipWriter zip;
		zip.add(std::move(sand));
		for (const char *name : {"textures/water.dds", "textures/sky.dds"})
		{
			zip.add_stored(name, loamwick::test::read_file(world / "data" / name));
		}
		zip.write_file(world / "update.zip");
	}

	void plant_sand_png(const fs::path &world, const std::string &bytes)
	{
		write_update_zip(world, {.name = "textures/sand.png", .content = bytes});
	}

	void plant_sand_bomb(const fs::path &world, std::uint64_t size)
	{
		write_update_zip(world, zero_bomb("textures/sand.png", size));
	}

	/// A 24-character entity used a million times in a mesh name: 3 MB of file, 24 MB of text.
	void plant_entity_expansion(const fs::path &world)
	{
		const fs::path file = world / "data/meshs.xml";
		std::string xml = loamwick::test::read_file(file);
		const auto root = xml.find("<meshs>");
		std::string uses;
		uses.reserve(3'000'000);
		for (int i = 0; i < 1'000'000; ++i)
		{
			uses += "&e;";
		}
		xml.insert(root + 7, "<mesh><name>" + uses + "</name><file_name>3dobjects/nature/"
							 "rock1.q3d</file_name></mesh>");
		xml.insert(root, "<!DOCTYPE meshs [<!ENTITY e \"abcdefghijklmnopqrstuvwx\">]>\n");
		write(file, xml);
	}

	/// The start map as 16 × 16 grass tiles with 100 000 rocks on one spot in the middle.
	void plant_crowded_map(const fs::path &world)
	{
		formats::MapFile map;
		map.width = 16;
		map.height = 16;
		map.tiles.assign(256, 1);
		map.objects.assign(100'000, {"./3dobjects/nature/rock1.q3d", {24, 24, 0}, {0, 0, 0}});
		map.lights = {{{24, 24, 6}, {1, 1, 1}}};
		formats::write_map_file(world / "data/maps/startmap.gvx", map);
	}

	void replace_with_link(const fs::path &target, const fs::path &link)
	{
		fs::remove_all(link);
		fs::create_symlink(target, link);
	}

	void plant_shaders_outside(const fs::path &world)
	{
		fs::rename(world / "data/shaders", world / "shaders-outside");
		fs::create_directory_symlink(world / "shaders-outside", world / "data/shaders");
	}

	// ---- What a case expects ----

	struct Message
	{
		/// "1:file_not_found", "3:io_error".
		const char *kind;
		/// Texts the description holds.
		std::vector<std::string> mentions{};
		/// The whole description, where the system's text is known.
		const char *description = nullptr;
		/// An entry's declared size: the description must state a size besides it (the limit).
		std::uint64_t declared_size = 0;
	};

	struct HostileCase
	{
		const char *name;
		void (*plant)(const fs::path &world);
		const char *quality;
		/// Pressed once the window shows its first frame rate; nullptr when start-up meets the
		/// file. A viewer that ends with the message before the key is fine as well.
		const char *key;
		/// The world that comes up, or nullptr when the viewer ends with the message.
		const char *caption;
		Message message;
		/// From the key (or the start): time for the message, or for the world to come up.
		std::chrono::seconds bound = std::chrono::seconds(30);
	};

	void PrintTo(const HostileCase &c, std::ostream *out)
	{
		*out << c.name;
	}

	const Message no_message{.kind = ""};

	const HostileCase hostile_cases[] = {
		{"PngWithOverlongGammaChunk",
			[](const auto &w) { plant_sand_png(w, png_with_overlong_chunk("gAMA")); }, "low", "F1",
			nullptr, {"3:io_error", {"'textures/sand.png'"}}},
		{"PngWithOverlongTextChunk",
			[](const auto &w) { plant_sand_png(w, png_with_overlong_chunk("tEXt")); }, "low", "F1",
			nullptr, {"3:io_error", {"'textures/sand.png'"}}},
		{"MeshListExpandingAnEntityAMillionTimes", plant_entity_expansion, "low", nullptr, nullptr,
			{"3:io_error", {"meshs.xml"}}},
		{"HundredThousandObjectsOnOneSpot", plant_crowded_map, "low", "F1", "Tallowmere at day",
			no_message, std::chrono::seconds(10)},
		{"HundredThousandObjectsOnOneSpotMerged", plant_crowded_map, "low", "F3",
			"Tallowmere (static instancing) at day", no_message, std::chrono::seconds(10)},
		{"ZipEntryInflatingToOneGibibyte", [](const auto &w) { plant_sand_bomb(w, gib); }, "low",
			"F1", nullptr, {"3:io_error", {"'textures/sand.png'", "update.zip"}, nullptr, gib}},
		{"ZipEntryInflatingToFourGibibytesLessOne",
			[](const auto &w) { plant_sand_bomb(w, 4 * gib - 1); }, "low", "F1", nullptr,
			{"3:io_error", {"'textures/sand.png'", "update.zip"}, nullptr, 4 * gib - 1}},
		{"TextureLinkedOutOfTheDirectory",
			[](const auto &w) { replace_with_link("/etc/passwd", w / "data/textures/grass.dds"); },
			"low", "F1", nullptr,
			{"1:file_not_found", {}, "Can`t find file 'textures/grass.dds'."}},
		{"ResourceListLinkedOutOfTheDirectory",
			[](const auto &w) { replace_with_link("/etc/passwd", w / "data/meshs.xml"); }, "low",
			nullptr, nullptr, {"1:file_not_found", {}, "Can`t find file 'meshs.xml'."}},
		{"ShaderDirectoryLinkedOutOfTheDirectory", plant_shaders_outside, "high", nullptr, nullptr,
			{"1:file_not_found", {"Can`t find file 'shaders/"}}},
		{"TextureLinkedInsideTheDirectory",
			[](const auto &w) { replace_with_link("cliff.dds", w / "data/textures/grass.dds"); },
			"low", "F1", "Tallowmere at day", no_message},
	};

	// ---- Checking the outcome ----

	struct ErrorLine
	{
		std::string kind;
		std::string description;
	};

	/// "EXTENDED EXCEPTION(kind)", the place of the throw unless its line is 0, ": " and the
	/// description.
	std::optional<ErrorLine> parse_error_line(const std::string &line)
	{
		const std::string start = "EXTENDED EXCEPTION(";
		const auto close = line.find(')');
		if (!line.starts_with(start) || close == std::string::npos)
		{
			return std::nullopt;
		}
		std::size_t description = close + 1;
		if (line.compare(description, 10, " at file '") == 0)
		{
			description = line.find("' line ", description);
			if (description == std::string::npos)
			{
				return std::nullopt;
			}
			description = line.find_first_not_of("0123456789", description + 7);
		}
		if (description == std::string::npos || line.compare(description, 2, ": ") != 0)
		{
			return std::nullopt;
		}
		return ErrorLine{line.substr(start.size(), close - start.size()),
			line.substr(description + 2)};
	}

	/// Sizes written in a message, in bytes: plain numbers, or numbers followed by KiB, MiB or
	/// GiB.
	std::vector<std::uint64_t> sizes_in(const std::string &text)
	{
		std::vector<std::uint64_t> sizes;
		for (std::size_t at = text.find_first_of("0123456789"); at != std::string::npos;
			 at = text.find_first_of("0123456789", at))
		{
			const std::size_t end = std::min(text.find_first_not_of("0123456789", at), text.size());
			std::uint64_t value = std::stoull(text.substr(at, end - at));
			const std::size_t unit = std::min(text.find_first_not_of(' ', end), text.size());
			for (const auto &[name, shift] : {std::pair{"KiB", 10}, {"MiB", 20}, {"GiB", 30}})
			{
				if (text.compare(unit, 3, name) == 0)
				{
					value <<= shift;
				}
			}
			sizes.push_back(value);
			at = end;
		}
		return sizes;
	}

	testing::AssertionResult ends_with_one_message(const std::string &errors, const Message &m)
	{
		if (std::count(errors.begin(), errors.end(), '\n') != 1 || !errors.ends_with('\n'))
		{
			return testing::AssertionFailure() << "not one line in errors.log:\n" << errors;
		}
		const auto line = parse_error_line(errors.substr(0, errors.size() - 1));
		if (!line || line->kind != m.kind)
		{
			return testing::AssertionFailure() << "not a " << m.kind << ": " << errors;
		}
		if (m.description != nullptr && line->description != m.description)
		{
			return testing::AssertionFailure() << "description is not '" << m.description
											   << "': " << errors;
		}
		for (const auto &mention : m.mentions)
		{
			if (line->description.find(mention) == std::string::npos)
			{
				return testing::AssertionFailure() << "no " << mention << " in: " << errors;
			}
		}
		if (m.declared_size != 0)
		{
			const auto sizes = sizes_in(line->description);
			if (std::none_of(sizes.begin(), sizes.end(),
					[&](std::uint64_t size) { return size != 0 && size != m.declared_size; }))
			{
				return testing::AssertionFailure() << "no limit stated beside the declared "
												   << m.declared_size << " bytes: " << errors;
			}
		}
		return testing::AssertionSuccess();
	}

	// ---- Bounds and measurements ----

	/// For the window and the first frame rates before the key, and for the end after q.
	constexpr auto start_allowance = std::chrono::seconds(30);
	constexpr auto quit_allowance = std::chrono::seconds(20);

	class Deadline
	{
	public:
		explicit Deadline(std::chrono::seconds bound) : end(Clock::now() + bound) {}

		std::chrono::milliseconds left() const
		{
			return std::max(std::chrono::milliseconds(0),
				std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
		}

	private:
		Clock::time_point end;
	};

#if defined(__SANITIZE_ADDRESS__)
	constexpr bool address_sanitizer = true;
#else
	constexpr bool address_sanitizer = false;
#endif

	/// A case's bound in this build: the sanitized viewer runs several times slower, and on a
	/// machine of two cores that runs other tests beside it a crowded world's frames come far
	/// apart. Three times the bound still ends what used to stall for minutes.
	std::chrono::seconds bound_of(const HostileCase &c)
	{
		return address_sanitizer ? 3 * c.bound : c.bound;
	}

	/// Bounds the memory of every viewer started while it lives. Without AddressSanitizer: the
	/// data segment (heap and private mappings) through RLIMIT_DATA, which the viewer inherits,
	/// so that a failed allocation rather than the machine's memory ends a runaway viewer (Mesa
	/// and SDL take about 300 MiB of it). AddressSanitizer reserves terabytes of shadow memory
	/// and would not start under that limit; there its own resident-memory watch aborts the
	/// viewer instead.
	class MemoryBound
	{
	public:
		static constexpr std::uint64_t data_limit = 2 * gib;
		static constexpr int sanitizer_rss_limit_mib = 3072;

		MemoryBound()
		{
			if (address_sanitizer)
			{
				return;
			}
			getrlimit(RLIMIT_DATA, &saved);
			rlimit bounded = saved;
			bounded.rlim_cur = std::min<rlim_t>(saved.rlim_max, data_limit);
			setrlimit(RLIMIT_DATA, &bounded);
		}

		~MemoryBound()
		{
			if (!address_sanitizer)
			{
				setrlimit(RLIMIT_DATA, &saved);
			}
		}

		MemoryBound(const MemoryBound &) = delete;
		MemoryBound &operator=(const MemoryBound &) = delete;

		/// What the viewer's environment needs for the bound.
		static EnvironmentChanges environment()
		{
			if (!address_sanitizer)
			{
				return {};
			}
			const char *options = std::getenv("ASAN_OPTIONS");
			std::string value = options != nullptr ? options : "";
			value += value.empty() ? "" : ":";
			value += "detect_leaks=0:hard_rss_limit_mb=" + std::to_string(sanitizer_rss_limit_mib);
			return {{"ASAN_OPTIONS", value}};
		}

	private:
		rlimit saved{};
	};

	/// The peak resident memory of the largest child process that has ended, in MiB.
	double peak_child_mib()
	{
		rusage usage{};
		getrusage(RUSAGE_CHILDREN, &usage);
		return static_cast<double>(usage.ru_maxrss) / 1024.0;
	}

	const char *report_file()
	{
		return std::getenv("LOAMWICK_HOSTILE_INPUT_REPORT");
	}

	struct Measurement
	{
		std::string name{};
		std::optional<double> seconds{};
		std::optional<int> exit_code{};
		std::string outcome{};
	};

	/// Appends the case's line to the report, after its viewers ended.
	void report(const Measurement &m)
	{
		if (report_file() == nullptr)
		{
			return;
		}
		std::ostringstream line;
		line.setf(std::ios::fixed);
		line.precision(2);
		line << m.name << '\t';
		if (m.seconds)
		{
			line << *m.seconds;
		}
		else
		{
			line << "over the bound";
		}
		line.precision(1);
		line << '\t' << peak_child_mib() << '\t'
			 << (m.exit_code ? std::to_string(*m.exit_code) : std::string("killed")) << '\t'
			 << m.outcome << '\n';
		std::ofstream(report_file(), std::ios::app) << line.str();
	}

	std::string ending(std::optional<int> exit_code, std::chrono::seconds bound)
	{
		return exit_code ? "ended with exit code " + std::to_string(*exit_code)
						 : "not ended within " + std::to_string(bound.count()) + " s";
	}

	double seconds_since(Clock::time_point start)
	{
		return std::chrono::duration<double>(Clock::now() - start).count();
	}

	// ---- Driving the viewer ----

	/// Switches to night before the key, so that the load's own caption update ("at day") shows
	/// when the load is over: the load blocks the loop, and the caption is rewritten right after it.
	/// The night caption also shows that the main loop runs and takes keys. False when the
	/// viewer ends first or the deadline passes.
	bool ready_for_key(ViewerSession &viewer, const Deadline &deadline)
	{
		if (!viewer.wait_for_window(deadline.left()))
		{
			return false;
		}
		viewer.press_key("n");
		const auto night = [](const std::string &caption) {
			return caption.starts_with("Tallowmere at night\tfps ");
		};
		while (!viewer.wait_for_exit(0ms))
		{
			if (viewer.wait_for_caption(night, std::min(deadline.left(), 500ms)))
			{
				return true;
			}
			if (deadline.left() == 0ms)
			{
				return false;
			}
		}
		return false;
	}

	/// After the key that loads it: the caption shows the world (then `loaded` is set), and it
	/// changes twice more, so that a whole measuring interval of the new world has been drawn.
	bool world_drawn(const ViewerSession &viewer, const std::string &caption,
		const Deadline &deadline, std::optional<Clock::time_point> &loaded)
	{
		const std::string prefix = caption + "\tfps ";
		std::string seen;
		for (int change = 0; change < 3; ++change)
		{
			const bool shown = viewer.wait_for_caption(
				[&](const std::string &text) {
					if (text == seen || !text.starts_with(prefix))
					{
						return false;
					}
					seen = text;
					return true;
				},
				deadline.left());
			if (!shown)
			{
				return false;
			}
			if (!loaded)
			{
				loaded = Clock::now();
			}
		}
		return true;
	}

	class HostileInput : public testing::TestWithParam<HostileCase>
	{
	protected:
		ScopedDir dir{"hostile-"};
		VirtualDisplay display;
	};
}

// Each hostile file ends the viewer in time and memory with its one message, or the world comes
// up as it should; exit code 0 either way.
TEST_P(HostileInput, EndsInBoundedTimeAndMemoryWithAWorldOrOneMessage)
{
	const HostileCase &c = GetParam();
	const auto world = copy_demo_world(dir.path(), DemoWorldSize::small);
	c.plant(world);

	Measurement measured{.name = c.name};
	{
		const MemoryBound memory;
		ViewerSession viewer(world / c.quality, &display, MemoryBound::environment());
		auto start = Clock::now();
		if (c.key != nullptr)
		{
			if (ready_for_key(viewer, Deadline(start_allowance)))
			{
				viewer.press_key(c.key);
				start = Clock::now();
			}
			else
			{
				// A reader may meet the file already at start-up, and the viewer end there.
				ASSERT_TRUE(c.caption == nullptr && viewer.wait_for_exit(0ms).has_value())
					<< "no frame rate within " << start_allowance.count() << " s\n"
					<< viewer.log("errors.log");
			}
		}
		const Deadline deadline(bound_of(c));
		if (c.caption != nullptr)
		{
			std::optional<Clock::time_point> loaded;
			const bool drawn = world_drawn(viewer, c.caption, deadline, loaded);
			if (loaded)
			{
				measured.seconds = std::chrono::duration<double>(*loaded - start).count();
			}
			measured.outcome = viewer.caption();
			EXPECT_TRUE(drawn) << "no world within " << bound_of(c).count() << " s: "
							   << viewer.caption() << "\n"
							   << viewer.log("errors.log");
			viewer.press_key("q");
			measured.exit_code = viewer.wait_for_exit(quit_allowance);
			EXPECT_EQ(measured.exit_code, 0) << ending(measured.exit_code, quit_allowance) << " of q";
			EXPECT_EQ(viewer.log("errors.log"), "");
		}
		else
		{
			measured.exit_code = viewer.wait_for_exit(deadline.left());
			if (measured.exit_code)
			{
				measured.seconds = seconds_since(start);
			}
			const std::string errors = viewer.log("errors.log");
			measured.outcome = errors.substr(0, errors.find('\n'));
			EXPECT_EQ(measured.exit_code, 0) << ending(measured.exit_code, bound_of(c));
			EXPECT_TRUE(ends_with_one_message(errors, c.message));
		}
		// libpng may warn once about a broken chunk; a decoder that loops floods this.
		EXPECT_LT(viewer.standard_error().size(), 4096u) << viewer.standard_error().substr(0, 400);
	}
	report(measured);
}

INSTANTIATE_TEST_SUITE_P(Demo, HostileInput, testing::ValuesIn(hostile_cases),
	[](const auto &info) { return std::string(info.param.name); });

namespace
{
	std::string png_of_size(std::uint64_t size, std::uint32_t width)
	{
		const std::uint64_t row = 1 + 3 * std::uint64_t{width};
		// Signature, header, IDAT's chunk frame, zlib's frame, IEND, and 5 bytes per stored block.
		const std::uint64_t frame = 8 + 25 + 12 + 6 + 12;
		constexpr std::uint64_t block = 65535;
		std::uint64_t height = (size - frame) / row;
		while (frame + height * row + (height * row + block - 1) / block * 5 > size)
		{
			--height;
		}
		std::string pixels;
		pixels.reserve(height * row);
		for (std::uint64_t y = 0; y < height; ++y)
		{
			pixels += '\0';
			for (std::uint32_t x = 0; x < width; ++x)
			{
				pixels += static_cast<char>(180 + (x * 7 + y * 3) % 40);
				pixels += static_cast<char>(160 + (x * 5 + y * 11) % 30);
				pixels += static_cast<char>(110 + (x + y) % 25);
			}
		}
		std::string stream = "\x78\x01";
		for (std::uint64_t at = 0; at < pixels.size(); at += block)
		{
			const auto length = static_cast<std::uint32_t>(std::min(block, pixels.size() - at));
			stream += at + length == pixels.size() ? '\x01' : '\x00';
			stream += little_endian(length, 2) + little_endian(~length & 0xFFFF, 2);
			stream.append(pixels, at, length);
		}
		stream += big_endian(static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0),
			reinterpret_cast<const Bytef *>(pixels.data()), static_cast<uInt>(pixels.size()))));
		return png_signature + png_header(width, static_cast<std::uint32_t>(height), '\x02') +
			png_chunk("IDAT", stream) + png_chunk("IEND", "");
	}

	struct MeasuredWorld
	{
		const char *name;
		bool largest_texture;
	};

	void PrintTo(const MeasuredWorld &w, std::ostream *out)
	{
		*out << w.name;
	}

	std::vector<MeasuredWorld> measured_worlds()
	{
		if (report_file() == nullptr)
		{
			return {};
		}
		return {{"DemoWorld", false}, {"LargestAcceptedTexture", true}};
	}

	class HostileInputMeasure : public testing::TestWithParam<MeasuredWorld>
	{
	protected:
		ScopedDir dir{"measure-"};
		VirtualDisplay display;
	};
}

// The viewer's peak memory on the full demo world at low quality after F1 and c, plain and with
// its sand texture replaced by the largest file the zip archive accepts (a PNG at the limit).
TEST_P(HostileInputMeasure, PeakMemoryOfTheDemoWorld)
{
	const auto world = copy_demo_world(dir.path(), DemoWorldSize::full);
	std::string name = GetParam().name;
	if (GetParam().largest_texture)
	{
		const std::uint64_t limit = loamwick::ZipSource::inflated_size_limit;
		const std::string png = png_of_size(limit, 8192);
		name += " (" + std::to_string(png.size()) + " bytes, limit " + std::to_string(limit) + ")";
		write_update_zip(world, {.name = "textures/sand.png", .content = png});
	}
	Measurement measured{.name = name};
	{
		const Deadline deadline(std::chrono::seconds(150));
		ViewerSession viewer(world / "low", &display);
		ASSERT_TRUE(ready_for_key(viewer, deadline));
		viewer.press_key("F1");
		const auto start = Clock::now();
		// Centred, the camera sees the sand; it waits in the queue while the world loads.
		viewer.press_key("c");
		std::optional<Clock::time_point> loaded;
		EXPECT_TRUE(world_drawn(viewer, "Tallowmere at day", deadline, loaded))
			<< viewer.log("errors.log");
		if (loaded)
		{
			measured.seconds = std::chrono::duration<double>(*loaded - start).count();
		}
		measured.outcome = viewer.caption();
		viewer.press_key("q");
		measured.exit_code = viewer.wait_for_exit(deadline.left());
		EXPECT_EQ(viewer.log("errors.log"), "");
		EXPECT_NE(viewer.log("infos.log").find("Loading image 'textures/sand.png'."),
			std::string::npos)
			<< "the sand texture was not drawn";
	}
	report(measured);
}

INSTANTIATE_TEST_SUITE_P(Demo, HostileInputMeasure, testing::ValuesIn(measured_worlds()),
	[](const auto &info) { return std::string(info.param.name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileInputMeasure);
