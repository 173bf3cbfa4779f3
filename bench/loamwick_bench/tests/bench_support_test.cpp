/*
 * Checks the parts of the benchmark that need neither a window nor a world: the frame statistics,
 * the camera path, the option parser and the printed report. The expected numbers are worked out
 * by hand or from plain geometry, so a change to a formula shows up here. The camera tests compare
 * two descriptions of one pose, the eye frame and the view matrix, and follow the path frame by
 * frame. The report test takes its times through the real summary, so it also covers the way from
 * frame times to the result line.
 */
#include "bench_options.hpp"
#include "bench_report.hpp"
#include "camera_path.hpp"
#include "frame_statistics.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace loamwick::bench
{
	namespace
	{
		// One input and its expected summary; times are in milliseconds, so fps is 1000 × count /
		// sum, as in 1000 × 4 / 10 = 400 for the second case.
		struct StatisticsCase
		{
			const char *name;
			std::vector<double> times;
			double mean;
			double median;
			double p99;
			double fps;
		};

		TEST(FrameStatisticsTest, SummarisesFrameTimes)
		{
			std::vector<double> hundred;
			for (int i = 1; i <= 100; ++i)
			{
				hundred.push_back(i);
			}
			std::vector<double> hundred_and_one = hundred;
			// With 101 values the median is the 51st, 51, and the nearest rank is ceil(0.99 × 101)
			// = 100, whose value is 100; only the mean and the fps feel the 1000.
			hundred_and_one.push_back(1000.0);
			const StatisticsCase cases[] = {
				{"one frame", {4.0}, 4.0, 4.0, 4.0, 250.0},
				{"even count, unsorted", {3.0, 1.0, 4.0, 2.0}, 2.5, 2.5, 4.0, 400.0},
				// Nearest rank: ceil(0.99 × 100) = 99th value.
				{"hundred", hundred, 50.5, 50.5, 99.0, 1000.0 * 100 / 5050.0},
				// One slow frame in 101 lands above the 99th percentile.
				{"one outlier", hundred_and_one, 6050.0 / 101, 51.0, 100.0,
					1000.0 * 101 / 6050.0},
			};
			for (const auto &c : cases)
			{
				SCOPED_TRACE(c.name);
				const FrameStatistics s = summarise_frames(c.times);
				EXPECT_EQ(s.frames, c.times.size());
				EXPECT_DOUBLE_EQ(s.mean, c.mean);
				EXPECT_DOUBLE_EQ(s.median, c.median);
				EXPECT_DOUBLE_EQ(s.p99, c.p99);
				EXPECT_DOUBLE_EQ(s.fps, c.fps);
			}
			// No frames must give zeros, not the result of dividing by a count or a sum of zero.
			const FrameStatistics none = summarise_frames({});
			EXPECT_EQ(none.frames, 0u);
			EXPECT_EQ(none.fps, 0.0);
		}

		TEST(CameraPathTest, RestsInTheMiddleAndMovesElsewhere)
		{
			const CameraPath path({100.0f, 50.0f, 0.0f}, 1000.0f, 200);
			std::uint32_t resting = 0;
			for (std::uint32_t frame = 0; frame < path.get_frames(); ++frame)
			{
				// Each frame either rests or moves, never both: the benchmark updates visibility
				// on the moving ones and gathers its rest figures on the others.
				EXPECT_EQ(path.rests(frame), !path.moves(frame)) << frame;
				resting += path.rests(frame) ? 1 : 0;
			}
			EXPECT_EQ(resting, 19u);
			EXPECT_TRUE(path.moves(0));
			// The camera still holds the pose of the first rest frame at frame 109.
			EXPECT_EQ(path.get_pose(path.get_first_rest_frame()), path.get_pose(109));
		}

		TEST(CameraPathTest, StaysNearTheCentreOfSmallAndLargeWorlds)
		{
			for (const float extent : {192.0f, 768.0f, 3072.0f})
			{
				const Vec3 centre{extent / 2, extent / 2, 1.0f};
				const CameraPath path(centre, extent, 300);
				// The radius grows with the world up to a cap: 0.3 × 192 gives 57.6, while 768
				// would give 230.4 and is held at 150, as is 3072.
				EXPECT_FLOAT_EQ(path.get_radius(), std::min(0.3f * extent, 150.0f));
				for (std::uint32_t frame = 0; frame < path.get_frames(); ++frame)
				{
					const CameraPose pose = path.get_pose(frame);
					const Vec3 offset = pose.target - centre;
					// Only the distance over the ground counts here, so the height is set to zero;
					// the 0.01 leaves room for float rounding.
					EXPECT_LE(Vec3(offset.x, offset.y, 0.0f).length(),
						path.get_radius() * 1.2f + 0.01f);
					// The top edge of the view (30 degrees above its middle) meets the ground
					// near the target: no frame looks out to the horizon, where a larger world
					// would show more.
					const CameraFrame eye = get_camera_frame(pose);
					// 0.5236 is 30 degrees in radians: the forward vector turned that far towards
					// up.
					const Vec3 top = eye.forward * std::cos(0.5236f) + eye.up * std::sin(0.5236f);
					// An assertion that stops the test, since the next step divides by top.z and a
					// ray that doesn't point down never meets the ground ahead.
					ASSERT_LT(top.z, 0.0f) << frame;
					// Stretches the ray until its height equals the target's: from z = 50 with
					// top.z = -0.5 and a target at 0, the factor is 100.
					const Vec3 ground = eye.eye + top * ((pose.target.z - eye.eye.z) / top.z);
					EXPECT_LT((ground - pose.target).length(), 210.0f) << frame;
				}
			}
		}

		TEST(CameraPathTest, EyeFrameMatchesTheViewMatrix)
		{
			CameraPose pose;
			pose.target = {10.0f, 20.0f, 0.0f};
			pose.heading = 0.0f;
			pose.tilt = 0.0f;
			pose.distance = 50.0f;
			// Untilted, the camera looks straight down at the target with +y up on screen.
			const CameraFrame straight_down = get_camera_frame(pose);
			EXPECT_NEAR(straight_down.eye.x, 10.0f, 1e-4f);
			EXPECT_NEAR(straight_down.eye.y, 20.0f, 1e-4f);
			EXPECT_NEAR(straight_down.eye.z, 50.0f, 1e-4f);
			EXPECT_NEAR(straight_down.forward.z, -1.0f, 1e-6f);
			EXPECT_NEAR(straight_down.up.y, 1.0f, 1e-6f);

			pose.heading = 135.0f;
			pose.tilt = 30.0f;
			const CameraFrame tilted = get_camera_frame(pose);
			const Vec3 target_in_eye = get_view_matrix(pose).transform_point(pose.target);
			EXPECT_NEAR(target_in_eye.x, 0.0f, 1e-4f);
			EXPECT_NEAR(target_in_eye.y, 0.0f, 1e-4f);
			// In OpenGL's eye space the camera looks along -z, so the target lies on that axis at
			// minus the distance, whatever the heading and tilt.
			EXPECT_NEAR(target_in_eye.z, -50.0f, 1e-4f);
			const Vec3 along = (pose.target - tilted.eye).normalized();
			EXPECT_NEAR(along.dot(tilted.forward), 1.0f, 1e-5f);
			// The target is at height 0, so the eye's height is the distance times the cosine of
			// the tilt, about 43.3.
			EXPECT_NEAR(tilted.eye.z, 50.0f * std::cos(30.0f * 3.14159265f / 180.0f), 1e-3f);
		}

		TEST(BenchOptionsTest, ParsesAndRejects)
		{
			// The lower-case "f3" must come out as "F3", and the warm-up count, not given here,
			// must keep its default of 1.
			const BenchOptions o = parse_bench_options(
				{"--data", "w", "--world", "f3", "--frames", "90", "--map", "maps/big.gvx"});
			EXPECT_EQ(o.data_directory, "w");
			EXPECT_EQ(o.mode, "F3");
			EXPECT_EQ(o.frames, 90u);
			EXPECT_EQ(o.map, "maps/big.gvx");
			EXPECT_EQ(o.warmup_passes, 1u);

			// In turn: a count that is no number, a single frame, an unknown world, a map named
			// together with F2, an unknown option, and an option without its value.
			const std::vector<std::vector<std::string>> bad{{"--frames", "ten"},
				{"--frames", "1"}, {"--world", "F4"}, {"--world", "F2", "--map", "m.gvx"},
				{"--colour", "red"}, {"--frames"}};
			for (const auto &arguments : bad)
			{
				EXPECT_THROW(parse_bench_options(arguments), std::invalid_argument)
					<< arguments.front();
			}
		}

		TEST(BenchReportTest, PrintsLinesAndOneResultLine)
		{
			BenchReport report;
			report.engine = "loamwick";
			report.mode = "F1";
			report.world = "maps/startmap.gvx";
			// Two frames of 10 and 20 ms give a median of 15, a p99 of 20 (rank ceil(1.98) = 2)
			// and 2000 / 30 = 66.7 fps. The mesh binds stay unset and must print as n/a.
			report.frames = summarise_frames({10.0, 20.0});
			report.draw_calls = 1234.0;
			report.visibility_share = 0.125;
			report.peak_resident_bytes = 3 * 1024 * 1024;
			report.add_extra("light_selection_night_ms", "4.5");
			std::ostringstream out;
			print_report(out, report);
			const std::string text = out.str();
			EXPECT_NE(text.find("frame time median: 15.000 ms\n"), std::string::npos) << text;
			EXPECT_NE(text.find("mesh binds per frame: n/a\n"), std::string::npos) << text;
			EXPECT_NE(text.find("visibility share: 12.50 %\n"), std::string::npos) << text;
			EXPECT_NE(text.find("RESULT engine=loamwick mode=F1 world=maps/startmap.gvx frames=2 "
								"load_ms=0.0 mean_ms=15.000 median_ms=15.000 p99_ms=20.000 "
								"fps=66.7 draw_calls=1234.0 mesh_binds=n/a"),
				std::string::npos)
				<< text;
			EXPECT_NE(text.find("peak_rss_mib=3.0 light_selection_night_ms=4.5\n"),
				std::string::npos)
				<< text;
		}
	}
}
