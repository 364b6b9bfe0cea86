#include "unrar/unrar_messages.h"

#include "unrar/unrar_api.h"

namespace unrar {

// Accented letters are Windows-1252 escapes. A literal is split after an escape that a hex
// digit follows, so that the digit is not read as part of the escape.
const char* const kLibraryNotLoaded = "UnRar.Dll not loaded";
const char* const kBrokenHeader = "Ent\xEAte de fichier corrompu";
const char* const kCloseFailed = "Erreur lors de la fermeture";
const char* const kNoPassword = "Pas de mot de passe!";
const char* const kPasswordUsed = "Le mot de passe utilis\xE9 est : ";
const char* const kOpenFailed = "Erreur d'ouverture";
const char* const kIncompleteArchive =
    "Archive incompl\xE8te ou endommag\xE9"
    "e";
const char* const kOwnFileEntry =
    "Entr\xE9"
    "e sur un fichier du programme de mise \xE0 jour";

namespace {

const char* const kNoMemory = "M\xE9moire insuffisante";
const char* const kBadData =
    "donn\xE9"
    "es corrompues";
const char* const kUnknownFormat = "format inconnu";
const char* const kSmallBuffer = "buffer trop petit";

}  // namespace

std::optional<std::string> CommentStateMessage(int state) {
  switch (state) {
    case ERAR_NO_MEMORY:
      return kNoMemory;
    case ERAR_BAD_DATA:
      return kBadData;
    case ERAR_UNKNOWN_FORMAT:
      return kUnknownFormat;
    case ERAR_SMALL_BUF:
      return kSmallBuffer;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> ExtractionMessage(int result) {
  switch (result) {
    case ERAR_BAD_DATA:
      return kBadData;
    case ERAR_BAD_ARCHIVE:
      return "Archive d\xE9"
             "fectueuse";
    case ERAR_UNKNOWN_FORMAT:
      return kUnknownFormat;
    case ERAR_EOPEN:
      return "Volumn-Error";
    case ERAR_ECREATE:
      return "Erreur \xE0 la cr\xE9"
             "ation du fichier";
    case ERAR_ECLOSE:
      return "Erreur \xE0 la fermeture du fichier";
    case ERAR_EREAD:
      return "Erreur de lecture";
    case ERAR_EWRITE:
      return "Erreur d'\xE9"
             "criture";
    default:
      return std::nullopt;
  }
}

std::string OpenFailureMessage(int result) {
  if (std::optional<std::string> message = ExtractionMessage(result)) return *message;
  if (std::optional<std::string> message = CommentStateMessage(result)) return *message;
  return kOpenFailed;
}

}  // namespace unrar
