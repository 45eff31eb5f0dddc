#pragma once

// Makes the kernel refuse unnamed files (open with O_TMPFILE) to the calling
// process and every process it starts from then on, with EOPNOTSUPP, as a
// file system without them does: for tests of what the program does where
// it cannot have them. False when the kernel did not take the filter.
bool RefuseUnnamedFiles();
