/ hdb.k: databases on disk: loaddb loads the directory that \l changed into (given as ".");
/ it answers 'nyi until column files and directory listing land
loaddb:{'`nyi}
