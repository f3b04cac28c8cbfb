#pragma once
// Names of code sites for timer entries, timing marks and posted calls.

#include <string>

// The qualified function name of a compiler signature followed by " (Line <line>)":
// "hx::ErrorID hx::InitializeManager()" and 146 give "hx::InitializeManager (Line 146)".
// The name ends at the first '(' and starts after the last blank before it; a signature
// without '(' is taken whole.
std::string MakeMSVCLikeFuncAndLine(const char* signature, int line);
