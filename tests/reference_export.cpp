// reference_export FILE: writes the export that the Windows tests compare their own with.
#include "standin/client/start_host.h"
#include "support/exporting.h"

int main(int count, char** arguments) {
  const bool written = count == 2 && kv::standin::StartHost() == kv::Status::Ok &&
                       kv::test::WriteReferenceAvi(arguments[1]) == kv::Status::Ok;
  return written ? 0 : 1;
}
