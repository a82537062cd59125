#include "service/CommandLine.h"

#include "platform/Text.h"

namespace tarnex {

const char* FindOneOf(const char* text, const char* delimiters) {
    for (; text && *text; text = CharNextA(text)) {
        if (std::strchr(delimiters, *text)) return CharNextA(text);
    }
    return nullptr;
}

Command ParseCommand(const char* commandLine) {
    for (const char* word = FindOneOf(commandLine, "-/"); word; word = FindOneOf(word, "-/")) {
        if (EqualsNoCase(word, "UnregServer")) return Command::UnregServer;
        if (EqualsNoCase(word, "RegServer")) return Command::RegServer;
        if (EqualsNoCase(word, "Service")) return Command::Service;
    }
    return Command::None;
}

}  // namespace tarnex
