/*
 * Tests all the points before writing to any, so when none is off the plane even a z of -0.0 stays
 * as it was.
 */
#include "figures/wmx_plane.h"

bool wmx_flatten_to_plane(giPoint3* points, int num_points) {
  bool off_plane = false;
  for (int i = 0; i < num_points; ++i) off_plane = off_plane || points[i].z() != 0.0;  // NaN compares unequal
  if (!off_plane) return false;
  for (int i = 0; i < num_points; ++i) points[i].set_z(0.0);
  return true;
}

giWorkplane3 wmx_world_workplane(const giPoint3& origin) {
  return giWorkplane3(origin, giUnitVec3(giAxisY), giUnitVec3(giAxisZ));
}
