// The drawing plane: WinMAX drawings are two-dimensional, but some records
// store three-dimensional points.
#pragma once

#include "host/gi.h"

// The z rule: a point whose z is not zero (NaN included, -0.0 not) is off the
// plane. When any of the points is, every one of them is flattened through
// set_z(0.0), which may move the lowest finite x to the highest corner.
// True when they were flattened; the caller then warns.
bool wmx_flatten_to_plane(giPoint3* points, int num_points);

// The workplane at `origin` with the world's axes: angles from world x about world z.
giWorkplane3 wmx_world_workplane(const giPoint3& origin);
