#pragma once

namespace tarnex {

enum class Command { None, UnregServer, RegServer, Service };

// The character after the first delimiter in the text, or null.
const char* FindOneOf(const char* text, const char* delimiters);

// A command word follows a '-' or a '/' and ends the command line.
Command ParseCommand(const char* commandLine);

}  // namespace tarnex
