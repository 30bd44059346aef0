#pragma once
// What the in-process upgrade tests share: the sample installation and the package entries this
// test program carries.
#include <vector>

#include "tests/common/PackageManifest.h"
#include "tests/common/SampleInstallation.h"
#include "tests/common/TestSupport.h"

// The package this test program carries, as its resources say.
std::vector<PayloadEntry> CarriedPackage();
