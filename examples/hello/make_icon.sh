#!/bin/sh
# Redraws hello.ico (32x32 and 16x16) with ImageMagick: a blue tile with an "H".
set -e
cd "$(dirname "$0")"
convert -size 32x32 xc:none -fill '#2E6FD8' -draw 'roundrectangle 1,1 30,30 6,6' \
  -fill white -draw 'rectangle 9,8 12,23' -draw 'rectangle 19,8 22,23' -draw 'rectangle 12,14 19,17' \
  hello-32.png
convert hello-32.png \( +clone -resize 16x16 \) hello.ico
rm hello-32.png
