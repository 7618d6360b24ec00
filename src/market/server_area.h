#pragma once
// The Honor of Kings server areas the marketplace knows: loaded after the
// account sign-in (the seller's session keeps them), they fill the publish
// window's area combo and give the area name the publish request sends.

#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "records/area_record.h"

class CDownloader;
class CCancelToken;
struct CSettings;

// Reads a server-area reply: the text before the first "\r\n" (blanks are not
// removed), deciphered with key; "status" must be the string "1" and "list" an
// object with members. Areas are appended to areas only when the call returns
// true. The fourth member of "list" is never a group: in its place the string
// "down_url" is handed to onCatalogue (when present) before later groups are read.
bool ReadServerAreaReply(std::string& reply, std::string_view key, std::list<AreaRecord>& areas,
                         const std::function<void(std::string)>& onCatalogue);

// Asks the marketplace for the areas ("getWzryServer" at the "publish"
// address, signed with the user's name and token) and reads the reply into
// areas as ReadServerAreaReply does. False when the request fails or the reply
// cannot be read.
bool RequestServerAreas(const CSettings& settings, CDownloader& client, const std::string& user,
                        const std::string& token, std::list<AreaRecord>& areas,
                        const std::function<void(std::string)>& onCatalogue,
                        const CCancelToken* cancel = nullptr);

// Whether an area id belongs to the combo of a system type: Android up to 2000,
// iOS from 2000 to 3000.
bool AreaFitsSystem(int type, int id);
// The names (UTF-8) the combo of a system type lists, in list order; records
// whose name is empty or not convertible text are left out.
std::vector<std::string> AreaItemsFor(const std::list<AreaRecord>& areas, int type);
// The name of the first record with that id; " " when there is none.
std::string FindAreaName(const std::list<AreaRecord>& areas, int id);
