#pragma once

#include <memory>
#include <optional>

#include "host/containers/expansion_budget.h"
#include "platform/dos_types.h"

namespace rs {

// The content of a container as the PC reaches it: the drive that reads it,
// why nothing in it is ever written where that is so (it lies in an archive,
// or in a disk image of a form that is only read: every change is refused
// with that), the budget that what is read below it counts against, and
// where the container lies on the host (its `inside` naming the container
// itself).
class ContainerDrive : public DosDrive {
 public:
  ContainerDrive(std::unique_ptr<DosDrive> content, DosError refusal, std::shared_ptr<ExpansionBudget> budget,
                 std::optional<HostPlace> place)
      : content_(std::move(content)), refusal_(refusal), budget_(std::move(budget)), place_(std::move(place)) {}

  // none when its files may be rewritten.
  DosError refusal() const { return refusal_; }
  const std::shared_ptr<ExpansionBudget>& budget() const { return budget_; }

  DosError allocation(DriveAllocation& answer) override { return content_->allocation(answer); }
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    return content_->list(directory, entries);
  }
  DosError listing(const DosPath& directory, std::unique_ptr<DirListing>& listing) override {
    return content_->listing(directory, listing);
  }
  DosError get_attributes(const DosPath& path, uint8_t& attributes) override {
    return content_->get_attributes(path, attributes);
  }
  DosError set_attributes(const DosPath& path, uint8_t attributes) override {
    return refused() ? refusal_ : content_->set_attributes(path, attributes);
  }
  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    return refused() && mode != OpenMode::read ? refusal_ : content_->open(path, mode, file);
  }
  DosError read_original(const DosPath& path, FileOriginal& original) override {
    return content_->read_original(path, original);
  }
  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) override {
    return content_->file_store(path, writable && !refused());
  }
  std::optional<HostPlace> host_place(const DosPath& path) override {
    if (!place_) return std::nullopt;
    HostPlace place = *place_;
    place.read_only = place.read_only || refused();
    for (const auto& name : path) place.inside.append(place.inside.empty() ? "" : "\\").append(name);
    if (!path.empty()) {
      std::string names;
      for (const auto& name : content_->own_names(path)) names.append(names.empty() ? "" : "/").append(name);
      place.names.push_back(std::move(names));
    }
    return place;
  }
  std::vector<std::string> own_names(const DosPath& path) override { return content_->own_names(path); }

 private:
  bool refused() const { return refusal_ != DosError::none; }

  std::unique_ptr<DosDrive> content_;
  DosError refusal_;
  std::shared_ptr<ExpansionBudget> budget_;
  std::optional<HostPlace> place_;
};

}  // namespace rs
