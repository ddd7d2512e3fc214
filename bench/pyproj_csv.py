"""pandas + pyproj on the spreadsheet copy: what a Python user writes to
add RD columns to a CSV file. pandas reads every column, pyproj transforms
EPSG:4326 (lat, lon) to EPSG:28992 on whole arrays, rd_x and rd_y are
appended with three decimals, and pandas writes the table back.

Usage: python3 pyproj_csv.py INPUT OUTPUT   (Debian's python3-pyproj, python3-pandas)
"""
import sys

import pandas as pd
from pyproj import Transformer


def main():
    source, target = sys.argv[1], sys.argv[2]
    table = pd.read_csv(source, dtype=str, keep_default_na=False, engine="c")
    lat = pd.to_numeric(table["lat"], errors="coerce").to_numpy()
    lon = pd.to_numeric(table["lon"], errors="coerce").to_numpy()
    transformer = Transformer.from_crs("EPSG:4326", "EPSG:28992")
    table["rd_x"], table["rd_y"] = transformer.transform(lat, lon)
    table.to_csv(target, index=False, float_format="%.3f")


if __name__ == "__main__":
    main()
