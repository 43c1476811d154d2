# copy_tree DEST: copies the package's tree into DEST, for the steps that
# build in a tree of their own (R CMD INSTALL compiles inside src/, and
# R CMD build would copy build/, which other steps are writing to). From a
# git checkout, the files git tracks or would track; from any other copy (a
# tarball of the tree, say), every file but build/, .git/ and the objects of
# an install in place, which a copy would make look newer than its sources.
# Sourced by the test scripts, from the tree's root.
copy_tree() {
  local destination=$1
  mkdir -p "$destination"
  if command -v git >/dev/null &&
    [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$destination"
  else
    tar -cf - --exclude=./build --exclude=./.git --exclude='*.o' --exclude='*.so' \
      --exclude='*.dll' . | tar -xf - -C "$destination"
  fi
}
