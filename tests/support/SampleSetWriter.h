#pragma once
// The writing of the sample data set: every format's writer, the movie's
// (FFmpeg's encoders) among them. Only the sample data program
// (drivon_sampledata, SampleData.cpp) links it; test and benchmark processes
// link the files of a set it wrote (WriteSampleData), and so carry none of
// the writers' libraries that they do not use themselves.
#include <string>

namespace testsupport {

// Writes every file of the set under `folder` (created if missing), and the
// cursor image beside it.
bool WriteSampleSetFiles(const std::string& folder, std::string& error);

// Writes the set once for the processes of a test run: into a new folder in
// the temporary folder (where the tests' folders are made, so that their
// files link rather than copy), with `link` a symbolic link to it; a set an
// earlier run left at `link` is removed first (RemoveSharedSampleSet).
bool WriteSharedSampleSet(const std::string& link, std::string& error);

} // namespace testsupport
