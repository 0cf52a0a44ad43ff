#include "host/containers/lzh_content.h"

#include "host/containers/content_tree.h"
#include "host/containers/expanded_store.h"
#include "host/containers/methods/lzh_archive.h"
#include "host/spill/spool.h"
#include "host/containers/unix_stamp.h"

namespace rs {

ContainerContent open_lzh(const ContainerSource& source) {
  ContainerContent content;
  OpenedContainer& result = content.opened;
  auto listing = std::make_shared<LzhListing>(lzh_list(source.file));
  if (listing->damaged) result.read = ContainerRead::damaged;
  if (listing->members.empty()) return content;
  ContentTree tree;
  for (size_t index = 0; index < listing->members.size(); ++index) {
    const LzhMember& member = listing->members[index];
    const FatStamp when = dos_stamp_of(static_cast<time_t>(member.timestamp));
    ContentNode* node = content_member_add(
        tree, {member.path, member.directory, member.attributes, member.size, when.time, when.date});
    if (!node) continue;
    node->unsupported_method = !lzh_method_known(member.method);
    node->member_at = index;
  }
  tree.finish();
  std::shared_ptr<const SectorStore> file = source.file;
  auto member_reader = [file, listing, held = source.budget.shared_from_this()](uint64_t index, uint32_t size) {
    return expanded_store(make_lzh_expander(file, listing->members[index]), size, held);
  };
  result.drive = make_content_drive(std::move(tree), source.file, std::make_shared<Spool>(), member_reader);
  return content;
}

}  // namespace rs
