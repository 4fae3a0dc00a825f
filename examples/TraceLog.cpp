// Writes one message through the ETW log target, into a trace file in the current folder.

#include "EtwLogging/EtwWriter.h"
#include "EtwLogging/LoggerNames.h"
#include "EtwLogging/LoggerVariables.h"

int main() {
    using namespace ZoziruZodiveZUD;
    DefineVariables({{"name", "example"}});
    Logger::Targets::EtwWriter writer(
        NameToLevel(L"Info"),
        {.logFile = "${var:name}-${var:username}.etl", .sessionName = "ExampleSession", .providerName = "Example"});
    writer.Write(L"MINLEVEL: the example has started");
}
