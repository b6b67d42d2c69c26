-- Documents library: one `documents` row per stored file, and the `documents` bucket that holds
-- the files under documents/<association id>/<stamp>-<name>.
--
-- Every user of an association reads its rows and files (staff too); its administrator,
-- secretary and treasurer upload; only the uploader edits or deletes a row and removes its
-- file. The bucket is private: files are fetched through short-lived signed addresses, which
-- only users of the object's association can obtain. `file_url` keeps the public-address form
-- because other readers parse the bucket and path out of it.

-- What the library accepts, in one place for the row and the object policies.
create or replace function kelmar.document_extension_ok(p_ext text) returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(lower(p_ext) in ('pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt',
                                   'jpg', 'jpeg', 'png'), false)
$$;

-- The roles offered "Upload Document".
create or replace function kelmar.is_document_manager(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin', 'secretary', 'treasurer'])
$$;

-- Whether `p_url` is the public address of an object directly under documents/<a>/ of the
-- bucket. Only the path is judged: the host is whatever the client's backend address was.
create or replace function kelmar.document_url_ok(p_url text, a uuid) returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(
    p_url ~ ('^https?://[^/?#]+(/[^?#]*)?/object/public/documents/documents/'
             || a::text || '/[0-9]+-[^/?#]+$'),
    false)
$$;

revoke execute on function kelmar.document_extension_ok(text), kelmar.is_document_manager(uuid),
  kelmar.document_url_ok(text, uuid) from public;
grant execute on function kelmar.document_extension_ok(text), kelmar.is_document_manager(uuid),
  kelmar.document_url_ok(text, uuid) to anon, authenticated, service_role;

-- Rows ----------------------------------------------------------------------------------------------

create table public.documents (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  uploaded_by uuid,
  document_type text not null default 'meeting_minutes',
  title text not null,
  description text,
  file_name text not null,
  file_size bigint not null,
  file_url text not null,
  file_extension text,
  mime_type text,
  downloads_count integer not null default 0,
  is_active boolean not null default true,
  created_at timestamptz not null default now(),
  constraint documents_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint documents_uploaded_by_fkey foreign key (uploaded_by)
    references public.users (id) on delete set null,
  constraint documents_sizes check (
    length(btrim(title)) between 1 and 300 and coalesce(length(description), 0) <= 5000
    and length(file_name) between 1 and 255 and length(file_url) <= 2048
    and length(document_type) between 1 and 64 and coalesce(length(file_extension), 0) <= 255
    and coalesce(length(mime_type), 0) <= 255),
  constraint documents_file_size_check check (file_size between 0 and 52428800),
  constraint documents_downloads_count_check check (downloads_count >= 0)
);
-- In the order the lists ask for (newest first, nulls last).
create index documents_association_created_idx
  on public.documents (association_id, created_at desc nulls last);
create index documents_association_type_created_idx
  on public.documents (association_id, document_type, created_at desc nulls last);
create index documents_uploaded_by_idx on public.documents (uploaded_by);

alter table public.documents enable row level security;

-- The caller's association is looked up once per statement, not once per row, and the row
-- test is then a plain comparison the indexes serve.
create policy documents_select_members on public.documents for select
  to authenticated using (
    association_id = (select kelmar.my_association_id())
    and (select kelmar.is_member_of(kelmar.my_association_id())));
create policy documents_select_staff on public.documents for select
  to authenticated using ((select kelmar.is_staff()));

create policy documents_insert_managers on public.documents for insert
  to authenticated with check (
    uploaded_by = auth.uid()
    and association_id = kelmar.my_association_id()
    and kelmar.is_document_manager(association_id)
    and kelmar.document_url_ok(file_url, association_id)
    and kelmar.document_extension_ok(file_extension)
    and downloads_count = 0 and is_active);

-- Users of the association pass this policy so that they can raise the download count; the
-- guard below keeps everything else to the uploader.
create policy documents_update_members on public.documents for update
  to authenticated
  using (association_id = (select kelmar.my_association_id())
         and (select kelmar.is_member_of(kelmar.my_association_id())))
  with check (kelmar.is_member_of(association_id)
              and kelmar.document_url_ok(file_url, association_id)
              and kelmar.document_extension_ok(file_extension));

create policy documents_delete_uploader on public.documents for delete
  to authenticated
  using (uploaded_by = auth.uid() and kelmar.is_member_of(association_id));

-- Every write of the download count is one more download: the stored value becomes the old one
-- plus one whatever the client sent, so parallel downloads all count and nobody sets a count.
-- Fires whenever the column is named in the update, even with an unchanged value.
create or replace function kelmar.documents_count_download() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.downloads_count := old.downloads_count + 1;
  end if;
  return new;
end
$$;

create or replace function kelmar.documents_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() and auth.uid() is distinct from old.uploaded_by
     and (to_jsonb(new) - 'downloads_count') is distinct from (to_jsonb(old) - 'downloads_count')
  then
    raise exception 'only the uploader may change this document'
      using errcode = '42501';
  end if;
  return new;
end
$$;

revoke execute on function kelmar.documents_count_download(), kelmar.documents_guard()
  from public;

create trigger documents_count_download before update of downloads_count on public.documents
  for each row execute function kelmar.documents_count_download();
create trigger documents_guard before update on public.documents
  for each row execute function kelmar.documents_guard();

revoke all on public.documents from anon, authenticated;
grant select, delete on public.documents to authenticated;
grant insert (association_id, uploaded_by, document_type, title, description, file_name,
              file_size, file_url, file_extension, mime_type, downloads_count, is_active)
  on public.documents to authenticated;
grant update (document_type, title, description, file_name, file_size, file_url, file_extension,
              mime_type, downloads_count)
  on public.documents to authenticated;
grant select, insert, update, delete on public.documents to service_role;
select kelmar.restrict_writes_to_open_associations('public.documents');
select kelmar_meta.enable_realtime('public.documents'::regclass);

-- Files ---------------------------------------------------------------------------------------------

update storage.buckets set public = false, file_size_limit = 52428800, updated_at = now()
 where id = 'documents';

-- An object name directly under the caller's own association's folder.
create or replace function kelmar.document_object_in_own_folder(p_name text) returns boolean
language sql stable set search_path = '' as $$
  select coalesce(
    array_length(storage.foldername(p_name), 1) = 2
      and (storage.foldername(p_name))[1] = 'documents'
      and (storage.foldername(p_name))[2] = kelmar.my_association_id()::text
      and coalesce(storage.filename(p_name), '') <> '',
    false)
$$;

revoke execute on function kelmar.document_object_in_own_folder(text) from public;
grant execute on function kelmar.document_object_in_own_folder(text)
  to anon, authenticated, service_role;

create policy documents_bucket_select on storage.objects for select
  to authenticated using (
    bucket_id = 'documents'
    and ((kelmar.document_object_in_own_folder(name)
          and kelmar.is_member_of(kelmar.my_association_id()))
         or (select kelmar.is_staff())));
-- No update policy: an upload never replaces an existing object.
create policy documents_bucket_insert on storage.objects for insert
  to authenticated with check (
    bucket_id = 'documents'
    and kelmar.document_object_in_own_folder(name)
    and storage.filename(name) ~ '^[0-9]+-.'
    and kelmar.document_extension_ok(storage.extension(name))
    and kelmar.is_document_manager(kelmar.my_association_id())
    and kelmar.caller_can_write());
create policy documents_bucket_delete on storage.objects for delete
  to authenticated using (
    bucket_id = 'documents'
    and owner = auth.uid()
    and kelmar.document_object_in_own_folder(name)
    and kelmar.caller_can_write());
