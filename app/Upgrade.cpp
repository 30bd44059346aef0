// The upgrade procedure (being written).
