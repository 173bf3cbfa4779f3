/*
 * Builds the demo village map from a MapPlan: it paints a grid of ground tiles, then puts objects
 * and lights where those tiles and an occupancy grid leave room. Layout holds the shared state,
 * and later steps feed on what earlier ones leave in it, as roads need the lake's and the square's
 * measures, houses need the road tiles and lamps need the doors. Terrain varies with seeded noise,
 * while placement draws from one generator, so an added or moved draw changes what comes after it.
 * Painting works in tile coordinates, while objects stand in world units, three to a tile.
 */
#include "formats/demo_map.hpp"

#include "formats/demo_meshes.hpp"
#include "formats/noise.hpp"

#include <algorithm>
#include <cmath>

namespace loamwick::formats::demo
{
	MapPlan MapPlan::small()
	{
		MapPlan plan;
		plan.tiles = 16;
		plan.pines = 18;
		plan.broadleaves = 18;
		plan.bushes = 14;
		plan.ferns = 20;
		plan.rocks = 14;
		plan.houses = 4;
		return plan;
	}

	namespace
	{
		constexpr float tile_size = 3.0f;
		constexpr float pi = 3.14159265f;

		struct Point
		{
			float x;
			float y;
		};

		class Layout
		{
		public:
			explicit Layout(const MapPlan &plan)
				: plan(plan), n(plan.tiles), scale(static_cast<float>(plan.tiles) / 64.0f),
				  random(plan.seed * 7919u + 17u), cells(n * 3 * n * 3, 0)
			{
				map.file.width = n;
				map.file.height = n;
				map.file.tiles.assign(static_cast<std::size_t>(n) * n, tile_grass);
				map.file.ambient = {0.25f, 0.25f, 0.3f};
			}

			// Call this once: it moves the finished map out of the Layout. The order matters twice
			// over, because later painting overwrites earlier tiles and because whatever is placed
			// first takes the room.
			StartMap build()
			{
				paint_ground();
				paint_lake();
				paint_square();
				paint_roads();
				place_houses();
				place_fields();
				place_lamps();
				place_forest();
				place_scattered(mesh_names::rocks, plan.rocks, 1.2f, 0.35f, true);
				place_scattered(mesh_names::bushes, plan.bushes, 0.9f, 0.45f, false);
				place_scattered(mesh_names::ferns, plan.ferns, 0.6f, 0.7f, false);
				return std::move(map);
			}

		private:
			// Tiles are stored row by row, so the index is y * n + x. Outside the map the answer
			// is grass, which lets near_water and near_road look past the edge without a check of
			// their own.
			std::uint8_t tile(int x, int y) const
			{
				if (x < 0 || y < 0 || x >= static_cast<int>(n) || y >= static_cast<int>(n))
				{
					return tile_grass;
				}
				return map.file.tiles[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)];
			}

			void set(int x, int y, std::uint8_t value)
			{
				if (x >= 0 && y >= 0 && x < static_cast<int>(n) && y < static_cast<int>(n))
				{
					map.file.set_tile(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), value);
				}
			}

			// Rounding down with floor, not by the cast alone, keeps points just outside the map
			// outside: x = -1 gives tile -1, where a plain cast would give tile 0.
			std::uint8_t tile_at(Point p) const
			{
				return tile(static_cast<int>(std::floor(p.x / tile_size)),
					static_cast<int>(std::floor(p.y / tile_size)));
			}

			float sx(float fraction) const { return fraction * static_cast<float>(n); }

			void paint_ground()
			{
				for (int y = 0; y < static_cast<int>(n); ++y)
				{
					for (int x = 0; x < static_cast<int>(n); ++x)
					{
						const float m = plane_fractal(static_cast<float>(x) / 9.0f,
							static_cast<float>(y) / 9.0f, 3, plan.seed + 3);
						set(x, y, m > 0.6f ? tile_meadow : tile_grass);
					}
				}
			}

			// Squared, noise-ruffled distance from the lake's middle: below 1 is water.
			float lake_distance(float x, float y) const
			{
				const float dx = (x - lake_x) / lake_rx;
				const float dy = (y - lake_y) / lake_ry;
				const float wobble = plane_fractal(x / 4.0f, y / 4.0f, 3, plan.seed + 5) - 0.5f;
				return dx * dx + dy * dy + wobble * 0.6f;
			}

			// Also fixes the lake's centre and radii, which lake_distance and paint_roads read, so
			// it has to run before the roads. The lower limits keep the lake from shrinking away
			// on tiny maps. On 64 tiles the centre is (44.8, 19.2) and the radii are 10.24 and
			// 8.32.
			void paint_lake()
			{
				lake_x = sx(0.7f);
				lake_y = sx(0.3f);
				lake_rx = std::max(2.2f, sx(0.16f));
				lake_ry = std::max(1.8f, sx(0.13f));
				for (int y = 0; y < static_cast<int>(n); ++y)
				{
					for (int x = 0; x < static_cast<int>(n); ++x)
					{
						const float fx = static_cast<float>(x) + 0.5f;
						const float fy = static_cast<float>(y) + 0.5f;
						const float d = lake_distance(fx, fy);
						if (d < 1.0f)
						{
							set(x, y, tile_water);
						}
						else if (d < 1.5f)
						{
							set(x, y, tile_sand);
						}
						else if (d < 2.4f && fx < lake_x - lake_rx * 0.3f)
						{
							// Wet ground west of the lake, lowered to the water's level.
							const float wet = plane_noise(fx / 2.0f, fy / 2.0f, plan.seed + 7);
							set(x, y, wet > 0.55f ? tile_mud : tile_marsh);
						}
					}
				}
			}

			// Runs after the lake and paves over whatever is there. The half sizes never go below
			// 1.5 tiles: on 16 tiles sx(0.07) is 1.12, so 1.5 is used.
			void paint_square()
			{
				square_x = sx(0.32f);
				square_y = sx(0.64f);
				square_hx = std::max(1.5f, sx(0.07f));
				square_hy = std::max(1.5f, sx(0.055f));
				for (int y = 0; y < static_cast<int>(n); ++y)
				{
					for (int x = 0; x < static_cast<int>(n); ++x)
					{
						if (in_square(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 0.0f))
						{
							set(x, y, tile_paving);
						}
					}
				}
			}

			bool in_square(float tx, float ty, float margin) const
			{
				return std::abs(tx - square_x) < square_hx + margin &&
					std::abs(ty - square_y) < square_hy + margin;
			}

			// A road of dirt tiles from a to b (tile coordinates), wandering a little.
			void paint_road(Point a, Point b)
			{
				// The two ends must differ, since the direction is divided by this length.
				const float length = std::hypot(b.x - a.x, b.y - a.y);
				const auto steps = static_cast<int>(length * 3.0f) + 1;
				const Point side{-(b.y - a.y) / length, (b.x - a.x) / length};
				int last_x = -1;
				int last_y = -1;
				for (int i = 0; i <= steps; ++i)
				{
					const float t = static_cast<float>(i) / static_cast<float>(steps);
					// The sine is 0 at both ends, so the road starts at a and arrives at b, and
					// has the most room to wander halfway. The number of roads so far picks
					// another row of noise for each road.
					const float bend = (plane_noise(t * 3.0f, static_cast<float>(roads.size()),
						plan.seed + 11) - 0.5f) * 3.0f * std::sin(t * pi) * scale * 1.5f;
					const float x = mix(a.x, b.x, t) + side.x * bend;
					const float y = mix(a.y, b.y, t) + side.y * bend;
					const int tx = static_cast<int>(std::floor(x));
					const int ty = static_cast<int>(std::floor(y));
					// Several samples in a row fall in one tile; recording it once keeps
					// road_tiles, which houses and lamps step through, evenly spaced.
					if (tx == last_x && ty == last_y)
					{
						continue;
					}
					if (tx < 0 || ty < 0 || tx >= static_cast<int>(n) || ty >= static_cast<int>(n))
					{
						continue;
					}
					const std::uint8_t here = tile(tx, ty);
					if (here != tile_water && here != tile_paving)
					{
						set(tx, ty, tile_dirt);
						road_tiles.push_back({static_cast<float>(tx), static_cast<float>(ty)});
						// Kept in step with road_tiles, entry for entry. It is the straight
						// direction from a to b, without the bend.
						road_direction.push_back({(b.x - a.x) / length, (b.y - a.y) / length});
					}
					last_x = tx;
					last_y = ty;
				}
				roads.push_back({a, b});
			}

			void paint_roads()
			{
				// Roads end a little short of the map's edge, in the woods along it.
				const float edge = static_cast<float>(n) - 2.5f;
				const float start = 2.5f;
				paint_road({square_x + square_hx, square_y - 0.5f}, {lake_x - lake_rx - 0.5f, lake_y + 1.0f});
				paint_road({square_x - 0.5f, square_y + square_hy}, {square_x + sx(0.1f), edge});
				paint_road({square_x - square_hx, square_y + 0.5f}, {start, square_y + sx(0.12f)});
				paint_road({square_x + 0.5f, square_y - square_hy}, {square_x - sx(0.05f), start});
				paint_road({square_x + square_hx, square_y + 1.5f}, {edge, square_y + sx(0.2f)});
			}

			// The occupancy grid: one cell per world unit.
			bool is_free(Point p, float radius) const
			{
				const float world = static_cast<float>(n) * tile_size;
				// The whole radius has to fit on the map. Past that, the cells under the square
				// around p are tested, not a true circle: x = 10.5 with radius 1 looks at columns
				// 9 to 11.
				if (p.x < radius || p.y < radius || p.x > world - radius || p.y > world - radius)
				{
					return false;
				}
				const int x0 = static_cast<int>(std::floor(p.x - radius));
				const int x1 = static_cast<int>(std::floor(p.x + radius));
				const int y0 = static_cast<int>(std::floor(p.y - radius));
				const int y1 = static_cast<int>(std::floor(p.y + radius));
				const int side = static_cast<int>(n * 3);
				for (int y = std::max(0, y0); y <= std::min(side - 1, y1); ++y)
				{
					for (int x = std::max(0, x0); x <= std::min(side - 1, x1); ++x)
					{
						if (cells[static_cast<std::size_t>(y * side + x)] != 0)
						{
							return false;
						}
					}
				}
				return true;
			}

			// Marks the square of cells that is_free would test for the same radius. Nothing
			// clears a cell again, so room once taken stays taken.
			void occupy(Point p, float radius)
			{
				const int side = static_cast<int>(n * 3);
				const int x0 = static_cast<int>(std::floor(p.x - radius));
				const int x1 = static_cast<int>(std::floor(p.x + radius));
				const int y0 = static_cast<int>(std::floor(p.y - radius));
				const int y1 = static_cast<int>(std::floor(p.y + radius));
				for (int y = std::max(0, y0); y <= std::min(side - 1, y1); ++y)
				{
					for (int x = std::max(0, x0); x <= std::min(side - 1, x1); ++x)
					{
						cells[static_cast<std::size_t>(y * side + x)] = 1;
					}
				}
			}

			// Lowered ground stands 0.25 below the rest.
			float ground(Point p) const
			{
				const std::uint8_t t = tile_at(p);
				return t >= tile_mud ? -0.25f : 0.0f;
			}

			// p is in world units and heading in degrees. The object's name gets two characters in
			// front because the loader drops two, while object_counts keeps the plain mesh name.
			void add(const std::string &mesh, Point p, float heading)
			{
				MapObject object;
				object.name = "./" + mesh;
				object.position = {p.x, p.y, ground(p)};
				object.rotation = {0.0f, 0.0f, heading};
				map.file.objects.push_back(object);
				++map.object_counts[mesh];
			}

			bool on_open_ground(Point p) const
			{
				const std::uint8_t t = tile_at(p);
				return t == tile_grass || t == tile_meadow || t == tile_marsh;
			}

			// Houses by the square and along the roads, their doors towards the way.
			void place_houses()
			{
				struct Spot
				{
					Point at;
					Point facing;
					bool by_square;
				};
				// Candidates are listed in order of preference, the square first, then both sides
				// of every third road tile. Houses are taken from the front until the plan's
				// number is reached or the list ends.
				std::vector<Spot> spots;
				const float margin = 2.6f;
				for (int i = 0; i < 8; ++i)
				{
					const float t = (static_cast<float>(i) + 0.5f) / 8.0f;
					const float along_x = (square_x - square_hx) + t * 2.0f * square_hx;
					const float along_y = (square_y - square_hy) + t * 2.0f * square_hy;
					spots.push_back({{along_x, square_y + square_hy + margin * 0.6f}, {0.0f, -1.0f}, true});
					spots.push_back({{along_x, square_y - square_hy - margin * 0.6f}, {0.0f, 1.0f}, true});
					spots.push_back({{square_x - square_hx - margin * 0.6f, along_y}, {1.0f, 0.0f}, true});
					spots.push_back({{square_x + square_hx + margin * 0.6f, along_y}, {-1.0f, 0.0f}, true});
				}
				for (std::size_t i = 0; i < road_tiles.size(); i += 3)
				{
					const Point d = road_direction[i];
					const Point side{-d.y, d.x};
					for (const float s : {1.0f, -1.0f})
					{
						const Point at{road_tiles[i].x + 0.5f + side.x * s * 2.2f,
							road_tiles[i].y + 0.5f + side.y * s * 2.2f};
						spots.push_back({at, {-side.x * s, -side.y * s}, false});
					}
				}
				std::uint32_t placed = 0;
				for (const auto &[tile_point, facing, by_square] : spots)
				{
					if (placed >= plan.houses)
					{
						break;
					}
					const Point p{tile_point.x * tile_size, tile_point.y * tile_size};
					// The tests mix units: p is in world units, tile_point in tiles. Spots by the
					// square skip near_road because it counts paving as road too and could turn
					// them down.
					if (!is_free(p, 4.2f) || !on_open_ground(p) || near_water(p, 6.0f) ||
						in_square(tile_point.x, tile_point.y, 0.3f) || (!by_square && near_road(p, 3.4f)))
					{
						continue;
					}
					// Snap the door to the nearest quarter turn.
					const float heading = std::atan2(facing.x, -facing.y) * 180.0f / pi;
					// A house at heading 0 has its front towards negative y, so facing (0, -1)
					// gives 0 and (1, 0) gives 90. A heading of 60 is rounded to 90.
					const float snapped = std::round(heading / 90.0f) * 90.0f;
					add(mesh_names::houses[placed % mesh_names::houses.size()], p, snapped);
					occupy(p, 4.4f);
					// Not the door itself but a place for a lamp: 6 units ahead of the house, past
					// the 4.4 just taken, and 2 to the side. Facing (0, -1) gives p + (-2, -6).
					doors.push_back({p.x + facing.x * 6.0f + facing.y * 2.0f, p.y + facing.y * 6.0f - facing.x * 2.0f});
					++placed;
				}
			}

			bool near_water(Point p, float distance) const
			{
				for (float dy = -distance; dy <= distance; dy += 1.5f)
				{
					for (float dx = -distance; dx <= distance; dx += 1.5f)
					{
						if (tile_at({p.x + dx, p.y + dy}) == tile_water)
						{
							return true;
						}
					}
				}
				return false;
			}

			bool near_road(Point p, float distance) const
			{
				for (float dy = -distance; dy <= distance; dy += 1.0f)
				{
					for (float dx = -distance; dx <= distance; dx += 1.0f)
					{
						const std::uint8_t t = tile_at({p.x + dx, p.y + dy});
						if (t == tile_dirt || t == tile_paving)
						{
							return true;
						}
					}
				}
				return false;
			}

			// Fenced fields west of the village: meadow inside, a gate on one side.
			void place_fields()
			{
				const int fields = n >= 32 ? 4 : 1;
				for (int f = 0; f < fields; ++f)
				{
					const int w = n >= 32 ? 5 + static_cast<int>(random.below(3)) : 3;
					const int h = n >= 32 ? 4 + static_cast<int>(random.below(3)) : 3;
					// Fields form a grid of two by two, and the extra 3 tiles keep them apart
					// despite their different sizes: on 64 tiles a first field of width 7 spans 3
					// to 9, and a second of width 5 starts at 11.
					const int x0 = static_cast<int>(sx(0.06f)) + (f % 2) * (w + 3);
					const int y0 = static_cast<int>(sx(0.34f)) + (f / 2) * (h + 3);
					if (!field_fits(x0, y0, w, h))
					{
						continue;
					}
					for (int y = y0; y < y0 + h; ++y)
					{
						for (int x = x0; x < x0 + w; ++x)
						{
							set(x, y, tile_meadow);
						}
					}
					const float fx0 = static_cast<float>(x0) * tile_size;
					const float fy0 = static_cast<float>(y0) * tile_size;
					const float fx1 = static_cast<float>(x0 + w) * tile_size;
					const float fy1 = static_cast<float>(y0 + h) * tile_size;
					// A fence piece reaches 3 units from its position along its heading, so the
					// pieces turned by 180 and 270 degrees start at the far end of their tile.
					// Leaving out piece w / 2 makes the gate.
					for (int i = 0; i < w; ++i)
					{
						const float x = fx0 + static_cast<float>(i) * tile_size;
						add(mesh_names::fence, {x, fy0}, 0.0f);
						if (i != w / 2)
						{
							add(mesh_names::fence, {x + tile_size, fy1}, 180.0f);
						}
					}
					for (int j = 0; j < h; ++j)
					{
						const float y = fy0 + static_cast<float>(j) * tile_size;
						add(mesh_names::fence, {fx1, y}, 90.0f);
						add(mesh_names::fence, {fx0, y + tile_size}, 270.0f);
					}
					occupy({(fx0 + fx1) * 0.5f, (fy0 + fy1) * 0.5f},
						std::max(fx1 - fx0, fy1 - fy0) * 0.5f + 0.5f);
				}
			}

			// Looks one tile further out on each side, so that a field keeps clear of roads, water
			// and the map's edge. The bounds test is needed because tile reports grass outside the
			// map.
			bool field_fits(int x0, int y0, int w, int h) const
			{
				for (int y = y0 - 1; y <= y0 + h; ++y)
				{
					for (int x = x0 - 1; x <= x0 + w; ++x)
					{
						if (x < 0 || y < 0 || x >= static_cast<int>(n) || y >= static_cast<int>(n))
						{
							return false;
						}
						const std::uint8_t t = tile(x, y);
						if (t != tile_grass && t != tile_meadow)
						{
							return false;
						}
					}
				}
				return is_free({(static_cast<float>(x0) + static_cast<float>(w) * 0.5f) * tile_size,
								   (static_cast<float>(y0) + static_cast<float>(h) * 0.5f) * tile_size},
					0.5f);
			}

			// Lamps stand at least this far apart: their pools of light meet without piling up,
			// and no spot lies about as far from nine of them as from its nearest one, which
			// would leave the engine more equally good lights than it can use. A small map's
			// village has shorter roads: closer lamps keep it lit.
			float lamp_spacing() const { return 8.0f * std::max(scale, 0.5f); }

			bool lamp_fits(Point p) const
			{
				if (!is_free(p, 0.6f) || tile_at(p) == tile_water)
				{
					return false;
				}
				return std::none_of(lamps.begin(), lamps.end(), [&](const Point &other) {
					return std::hypot(other.x - p.x, other.y - p.y) < lamp_spacing();
				});
			}

			// A lamp that does not fit is skipped without telling the caller. One that fits gets
			// its post and its light together, and the light's height is measured from the ground
			// under it, so it follows lowered tiles.
			void add_lamp(Point p)
			{
				if (!lamp_fits(p))
				{
					return;
				}
				add(mesh_names::lamp_post, p, 0.0f);
				occupy(p, 0.8f);
				lamps.push_back(p);
				MapLight light;
				light.position = {p.x, p.y, ground(p) + lamp_light_height};
				// Twice as bright as the engine's unit colour: a light's reach grows with its
				// brightness, and at this one a spot between the lamps finds one of them clearly
				// the nearest.
				light.colour = {2.0f, 1.57f, 0.93f};
				map.file.lights.push_back(light);
			}

			// Lamps at the corners of the square, by the doors, then on alternate sides along every
			// road, wherever there is room.
			void place_lamps()
			{
				const float x0 = (square_x - square_hx) * tile_size + 0.6f;
				const float x1 = (square_x + square_hx) * tile_size - 0.6f;
				const float y0 = (square_y - square_hy) * tile_size + 0.6f;
				const float y1 = (square_y + square_hy) * tile_size - 0.6f;
				for (const Point corner : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}})
				{
					add_lamp(corner);
				}
				for (const Point &door : doors)
				{
					add_lamp(door);
				}
				float side = 1.0f;
				for (std::size_t i = 1; i < road_tiles.size(); i += 2)
				{
					const Point d = road_direction[i];
					const Point p{(road_tiles[i].x + 0.5f - d.y * side * 0.62f) * tile_size,
						(road_tiles[i].y + 0.5f + d.x * side * 0.62f) * tile_size};
					side = -side;
					add_lamp(p);
				}
			}

			bool forest_at(Point p) const
			{
				const float f = plane_fractal(p.x / 45.0f, p.y / 45.0f, 3, plan.seed + 13);
				const float world = static_cast<float>(n) * tile_size;
				// 0.32 and 0.64 repeat the square's centre in paint_square and have to change with
				// it.
				const float village = std::hypot(p.x / world - 0.32f, p.y / world - 0.64f);
				// Woods line the map's edge, where the ground beyond it takes over.
				const float edge = std::min(std::min(p.x, p.y), std::min(world - p.x, world - p.y));
				// Distance from the village lowers the threshold: the noise has to pass 0.62 close
				// to it, but only 0.37 from 0.45 of the map's width on. The edge strip is 9 units
				// wide on 64 tiles and 2.25 on 16.
				return f + 0.25f * smoothstep(0.15f, 0.45f, village) > 0.62f || edge < 9.0f * scale;
			}

			bool plantable(Point p) const
			{
				const Point t{p.x / tile_size, p.y / tile_size};
				return on_open_ground(p) && !near_road(p, 1.2f) && !in_square(t.x, t.y, 1.5f);
			}

			// Trees on a jittered grid where the forest grows, a few elsewhere.
			void place_forest()
			{
				const float world = static_cast<float>(n) * tile_size;
				const float spacing = 2.1f;
				std::uint32_t pines = 0;
				std::uint32_t broadleaves = 0;
				// The second pass goes over the same grid to fill what the plan still lacks.
				// Planting of a kind stops once its number is reached.
				for (int pass = 0; pass < 2; ++pass)
				{
					for (float y = spacing * 0.5f; y < world; y += spacing)
					{
						for (float x = spacing * 0.5f; x < world; x += spacing)
						{
							// Braces make the x draw come before the y draw. Neighbours 2.1 apart
							// can move to within 0.5 of each other, so is_free still has to part
							// them.
							const Point p{x + random.uniform(-0.8f, 0.8f), y + random.uniform(-0.8f, 0.8f)};
							const float keep = forest_at(p) ? (pass == 0 ? 0.8f : 0.5f) : 0.03f;
							// The chance is drawn first, before the tests that draw nothing;
							// swapping them would change the sequence and so the rest of the map.
							if (!random.chance(keep) || !plantable(p) || !is_free(p, 1.0f))
							{
								continue;
							}
							const bool conifer = plane_noise(p.x / 25.0f, p.y / 25.0f, plan.seed + 17) +
									random.uniform(-0.15f, 0.15f) > 0.5f;
							if (conifer && pines < plan.pines)
							{
								add(mesh_names::pines[random.below(2)], p, random.uniform(0.0f, 360.0f));
								++pines;
							}
							else if (!conifer && broadleaves < plan.broadleaves)
							{
								add(mesh_names::broadleaves[random.below(2)], p, random.uniform(0.0f, 360.0f));
								++broadleaves;
							}
							else
							{
								continue;
							}
							occupy(p, 0.9f);
						}
					}
				}
			}

			// Smaller things wherever there is room, thicker in the forest and by the water.
			void place_scattered(const std::vector<std::string> &meshes, std::uint32_t count,
				float radius, float forest_bias, bool on_shore_too)
			{
				const float world = static_cast<float>(n) * tile_size;
				std::uint32_t placed = 0;
				// The cap ends the search on a crowded map: 460 rocks get at most 92000 tries, and
				// fewer may be placed.
				for (std::uint32_t attempt = 0; placed < count && attempt < count * 200; ++attempt)
				{
					const Point p{random.uniform(0.0f, world), random.uniform(0.0f, world)};
					const bool favoured = forest_at(p) || near_water(p, 4.0f);
					// With a bias of 0.7, a spot away from woods and water is kept about three
					// times in ten.
					if (!favoured && !random.chance(1.0f - forest_bias))
					{
						continue;
					}
					const std::uint8_t t = tile_at(p);
					const bool shore = t == tile_sand && on_shore_too;
					if ((!plantable(p) && !shore) || !is_free(p, radius))
					{
						continue;
					}
					add(meshes[random.below(static_cast<std::uint32_t>(meshes.size()))], p,
						random.uniform(0.0f, 360.0f));
					occupy(p, radius);
					++placed;
				}
			}

			const MapPlan plan;
			const std::uint32_t n;
			const float scale;
			Random random;
			std::vector<std::uint8_t> cells;
			StartMap map;
			float lake_x = 0.0f, lake_y = 0.0f, lake_rx = 1.0f, lake_ry = 1.0f;
			float square_x = 0.0f, square_y = 0.0f, square_hx = 1.0f, square_hy = 1.0f;
			std::vector<Point> road_tiles;
			std::vector<Point> doors;
			std::vector<Point> lamps;
			std::vector<Point> road_direction;
			std::vector<std::pair<Point, Point>> roads;
		};
	}

	StartMap build_start_map(const MapPlan &plan)
	{
		return Layout(plan).build();
	}
}
