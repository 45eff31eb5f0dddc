#pragma once

// A file's extended attributes: user.* attributes, ACLs
// (system.posix_acl_access), security labels, and for root trusted.*.
namespace extended_attributes {

// Gives the open file `to` exactly the extended attributes of the open file
// `from`, its access ACL (and with it the permission bits) among them: each
// of `from`'s is set on `to` with the same value, and any `to` has that `from`
// lacks (e.g. an ACL inherited from the folder's default ACL) is removed.
// False when any could not be read, set or removed; `to` may then hold some
// of them. A file system without extended attributes has none to copy.
//
// Only what this process may list is copied: a user who is not root does
// not even see trusted.* attributes.
bool CopyAll(int from, int to);

} // namespace extended_attributes
