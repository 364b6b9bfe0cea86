#include <exception>
#include <string>

#include "kit/add_command.h"
#include "kit/check_command.h"
#include "kit/console.h"
#include "kit/key_commands.h"
#include "kit/log_command.h"
#include "kit/options.h"
#include "kit/prune_command.h"
#include "kit/publish_command.h"
#include "kit/remove_command.h"
#include "kit/version.h"
#include "os/character_conversion.h"

int main(int argc, char** argv) {
  // Archive entry names pass through the C library's character conversion, as in the updater.
  os::UseUtf8CharacterConversion();
  try {
    const kit::Command command = kit::ParseCommandLine(kit::Utf8Arguments(argc, argv));
    switch (command.what) {
      case kit::Command::Kind::Help:
        kit::WriteOut(kit::kUsage);
        return 0;
      case kit::Command::Kind::Version:
        kit::WriteOut(std::string("updater-kit ") + kit::kVersion + "\n");
        return 0;
      case kit::Command::Kind::Add:
        return kit::RunAdd(command.add);
      case kit::Command::Kind::Remove:
        return kit::RunRemove(command.remove);
      case kit::Command::Kind::Check:
        return kit::RunCheck(command.check);
      case kit::Command::Kind::Keygen:
        return kit::RunKeygen(command.keygen);
      case kit::Command::Kind::Sign:
        return kit::RunSign(command.sign);
      case kit::Command::Kind::Log:
        return kit::RunLogSummary(command.log);
      case kit::Command::Kind::Publish:
        return kit::RunPublish(command.publish);
      case kit::Command::Kind::Prune:
        return kit::RunPrune(command.prune);
    }
  } catch (const kit::UsageError& error) {
    kit::WriteErr(std::string("updater-kit: ") + error.what() +
                  "\nRun 'updater-kit --help' for the commands and their options.\n");
    return 2;
  } catch (const std::exception& error) {
    kit::WriteErr(std::string("updater-kit: ") + error.what() + "\n");
    return 1;
  }
  return 1;
}
