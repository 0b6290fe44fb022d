// What every fuzz target shares: a stand-in world of its own, and a way to report a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Ends the run as a finding when `holds` is false; libFuzzer keeps the input that did it.
void Require(bool holds, const char* what);

// A fresh stand-in world for one input, in a host folder made once per process. With
// `clearDisk`, the files of the previous input are removed too.
void FreshWorld(bool clearDisk);

// The input as a string of bytes.
std::string Bytes(const uint8_t* data, size_t size);

// A terminated copy of `text` in a block of exactly its size, so that the sanitizer catches a
// read or write past the terminator. Free with delete[].
char* ExactCopy(const std::string& text);
