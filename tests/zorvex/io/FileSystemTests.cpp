#include <gtest/gtest.h>
#include "zorvex/io/CFileSystem.h"
TEST(FileSystem, Builds) { zorvex::io::CFileSystem fs; (void)fs; }
