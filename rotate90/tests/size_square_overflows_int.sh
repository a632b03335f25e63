#!/bin/sh
# 46341, the smallest size whose square passes the largest int, must be
# refused before anything is allocated: its two prompts on the standard
# output, its message on the standard error, status 1. Its square taken as
# an int would wrap to a negative count of cells, within the limit: the size
# would be taken, the rows made, and the cells asked for. The output goes to
# a file that takes 512 bytes, so that such a program fails on its prompts at
# once, and says so, instead of asking for 2 billion cells.
#
#     size_square_overflows_int.sh PROGRAM SCRATCH
set -u
program=$1
scratch=$2
printf '46341\n' > "$scratch.in"
printf 'Sens dessus dessous\nEntrez la taille de votre tableau\n' > "$scratch.expected"
said=$( (trap '' XFSZ; ulimit -f 1; "$program" < "$scratch.in" > "$scratch.out") 2>&1 )
status=$?
if [ "$status" != 1 ] || [ "$said" != "Erreur: taille de tableau invalide" ] ||
   ! cmp -s "$scratch.out" "$scratch.expected"; then
  echo "status $status, standard error '$said', standard output:"
  cat "$scratch.out"
  exit 1
fi
echo "the size was refused, with status 1 and its message"
