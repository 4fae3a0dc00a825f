// Uses everything that the installed C++ headers declare without defining it, so that it links only if the library
// exports all of that.

#include "EtwLogging/EtwWriter.h"
#include "EtwLogging/LoggerNames.h"
#include "EtwLogging/LoggerVariables.h"
#include "StreamClient/StreamClient.h"

#include <typeinfo>

namespace {

// Takes addresses of functions, tables and type information alike, so one call can cover a whole
// group.
template <class... Pointers>
void Use(Pointers... pointers) {
    // The volatile copy has to be stored even though nothing reads it, so the address can't be
    // optimized away and the linker must find the symbol.
    const auto keep = [](auto pointer) { [[maybe_unused]] const volatile auto kept = pointer; };
    (keep(pointers), ...);
}

} // namespace

int main() {
    using namespace ZoziruZodiveZUD;
    using Core::StreamClient;
    using etw::EtwProvider;
    using Logger::Targets::EtwWriter;

    // Constructors and destructors have no address to take, so objects are created to refer to
    // them.
    const EtwProvider provider(etw::ProviderGuidFromName("Check"), "Check");
    for (const etw::EventMetadata event :
         {etw::LogMsgVerbose, etw::LogMsgInformation, etw::LogMsgWarning, etw::LogMsgError})
        provider.WriteEvent(event, "");
    Use(&EtwProvider::IsEnabled, &EtwProvider::FillMetadataDescriptors, &EtwProvider::WriteDescriptors,
        &EtwProvider::EnableCallback);

    EtwWriter writer(0, {"check.etl", "Check", "Check"});
    // The qualified name calls this very function without virtual dispatch, which ties the program
    // to its symbol.
    writer.EtwWriter::Write(L"");
    Use(&typeid(EtwWriter), &EtwWriter::BuildSessionProperties, &EtwWriter::StopSession, &EtwWriter::StartSession,
        &EtwWriter::EnableProvider, &EtwWriter::UpdateSession);
    Use(&LevelByName, &NameByLevel, &AppKindByName, &NameByAppKind, &LevelToName, &NameToLevel);
    Use(&DefineVariables, &ExpandVariables, &GetSessionUserName, &GetConsoleUserName);

    // The temporary object needs the constructor, the destructor and Stop in one line; the other
    // methods follow by address.
    StreamClient().Stop(ErrorCode::Success);
    Use(&StreamClient::Setup, &StreamClient::Connect, &StreamClient::Play, &StreamClient::Pause, &StreamClient::Decline,
        &StreamClient::GetCurrentState, &StreamClient::SetStateChangedEvent, &StreamClient::SetVideoFrameReceivedEvent,
        &StreamClient::SetAudioFrameReceivedEvent, &StreamClient::SetPacketLossStrategy,
        &StreamClient::SetVideoOutputResolution);
}
