# EILAND: where it lies on the earth; the origin is scenery point (0, 0)
reference-latitude 55.15
origin 14.5579 54.95
start 7 17
