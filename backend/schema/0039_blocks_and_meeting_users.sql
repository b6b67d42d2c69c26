-- A block closes the pair's private chat topic and attachment folder, and every row of a meeting
-- that names a user names a user of the meeting's association.

-- Blocks -----------------------------------------------------------------------------------------

-- Whether the caller takes part in conversation `p_id` and no block stands between its two
-- participants, either way.
create or replace function kelmar.is_open_conversation_party(p_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_conversation_party(p_id)
         and not exists (select 1 from public.conversations c
                         where c.id = (case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                                            then p_id::uuid end)
                           and kelmar.chat_pair_blocked(c.user_one_id, c.user_two_id))
$$;
revoke execute on function kelmar.is_open_conversation_party(text) from public;
grant execute on function kelmar.is_open_conversation_party(text) to authenticated, service_role;

create or replace function kelmar.realtime_chat_topic_party(p_topic text) returns boolean
language sql stable set search_path = '' as $$
  select p_topic ~ '^chat_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
         and kelmar.is_open_conversation_party(substr(p_topic, 6))
$$;

drop policy chat_media_insert on storage.objects;
create policy chat_media_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'chat-media'
              and array_length(storage.foldername(name), 1) = 2
              and (storage.foldername(name))[1] = (select auth.uid())::text
              and kelmar.is_open_conversation_party((storage.foldername(name))[2])
              and kelmar.caller_can_write());

-- A block (or its end) asks the realtime server to check the pair's open chat topic again, once
-- the change is committed.
create or replace function kelmar.community_member_blocks_recheck() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  r public.community_member_blocks;
begin
  if tg_op = 'DELETE' then
    r := old;
  else
    r := new;
  end if;
  perform pg_notify('kelmar_realtime_topics', 'chat_' || c.id::text)
  from public.conversations c
  where least(c.user_one_id, c.user_two_id) = least(r.blocker_user_id, r.blocked_user_id)
    and greatest(c.user_one_id, c.user_two_id) = greatest(r.blocker_user_id, r.blocked_user_id);
  return null;
end
$$;
revoke execute on function kelmar.community_member_blocks_recheck() from public;
create trigger community_member_blocks_50_recheck after insert or delete
  on public.community_member_blocks
  for each row execute function kelmar.community_member_blocks_recheck();

-- Users named by meeting rows --------------------------------------------------------------------

-- The columns named as trigger arguments hold users of the row's association (or nothing).
create or replace function kelmar.meeting_users_in_association() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_column text;
  v_user uuid;
begin
  foreach v_column in array tg_argv loop
    v_user := kelmar.try_uuid(to_jsonb(new) -> v_column);
    if v_user is not null and not kelmar.user_in_association(v_user, new.association_id) then
      raise exception 'The user is not a member of the meeting''s association.'
        using errcode = '23503', detail = v_column;
    end if;
  end loop;
  return new;
end
$$;
revoke execute on function kelmar.meeting_users_in_association() from public;
create trigger meeting_participants_20_users before insert or update on public.meeting_participants
  for each row execute function kelmar.meeting_users_in_association('user_id');
create trigger meeting_attendance_20_users before insert or update on public.meeting_attendance
  for each row execute function kelmar.meeting_users_in_association('member_id', 'marked_by');

-- The site's join-request notices --------------------------------------------------------------

-- The pending request of `p_to` at the association that `p_caller` (an active administrator or
-- secretary) belongs to, with the names the notice uses, taken from the request and association
-- rows. Each sender has a limit of notices (a burst of 20, then 10 a minute).
create or replace function kelmar.site_notice_request(p_caller uuid, p_to text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_association uuid;
  v_found jsonb;
begin
  select u.association_id into v_association from public.users u
  where u.id = p_caller and u.is_active is not false
    and kelmar.norm_role(u.role_slug) in ('assoc_admin', 'secretary');
  if v_association is null then
    raise exception 'Only an administrator or secretary of the association can send this notice.'
      using errcode = 'P0403';
  end if;
  if not auth.take_client_slot('site_notice', p_caller::text, 20, 10) then
    raise exception 'Too many notices. Please try again later.' using errcode = 'P0429';
  end if;
  select jsonb_build_object('first_name', r.first_name, 'last_name', r.last_name,
                            'email', lower(btrim(r.email)), 'association_name', a.name)
    into v_found
    from public.association_join_requests r
    join public.associations a on a.id = r.association_id
   where r.association_id = v_association and r.status = 'pending'
     and lower(r.email) = lower(btrim(coalesce(p_to, '')))
   limit 1;
  return v_found;
end
$$;
revoke execute on function kelmar.site_notice_request(uuid, text) from public, anon, authenticated;
grant execute on function kelmar.site_notice_request(uuid, text) to service_role;

-- Address checks and join requests ----------------------------------------------------------------

-- Takes `p_count` requests of `p_bucket` for `p_client` at once, or none; false when fewer are
-- left.
create or replace function auth.take_client_slots(p_bucket text, p_client text, p_count integer,
                                                  p_burst integer, p_per_minute double precision)
returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  available double precision;
begin
  if random() < 0.01 then
    delete from auth.client_throttle c where c.updated_at < now() - interval '1 day';
  end if;
  insert into auth.client_throttle (bucket, client, tokens) values (p_bucket, p_client, p_burst)
  on conflict do nothing;
  select least(p_burst, c.tokens + greatest(0, extract(epoch from now() - c.updated_at))
                                   * p_per_minute / 60)
    into available
    from auth.client_throttle c where c.bucket = p_bucket and c.client = p_client for update;
  update auth.client_throttle c
     set tokens = case when available >= p_count then available - p_count else available end,
         updated_at = now()
   where c.bucket = p_bucket and c.client = p_client;
  return available >= p_count;
end
$$;
revoke execute on function auth.take_client_slots(text, text, integer, integer, double precision)
  from public, anon, authenticated;

-- One request: the same bucket arithmetic.
create or replace function auth.take_client_slot(p_bucket text, p_client text, p_burst integer,
                                                 p_per_minute double precision) returns boolean
language sql security definer set search_path = '' as $$
  select auth.take_client_slots(p_bucket, p_client, 1, p_burst, p_per_minute)
$$;

-- Every address of an import counts as one check, against the signed-in caller's own budget:
-- one whole import at once (1000 addresses), then 100 a minute, so the call cannot serve as an
-- address oracle call after call; "pending" speaks only of the caller's own association.
drop function public.check_import_emails(text[], uuid);
create function public.check_import_emails(p_emails text[], p_association_id uuid)
returns table (email text, registered boolean, pending boolean)
language plpgsql volatile security definer set search_path = '' as $$
declare
  v_addresses text[];
begin
  if not kelmar.has_role_in(p_association_id, array['assoc_admin', 'secretary']) then
    raise exception 'Only the association''s administrators and secretaries import members.'
      using errcode = '42501';
  end if;
  if coalesce(cardinality(p_emails), 0) > 1000 then
    raise exception 'At most 1000 addresses are checked at once.' using errcode = '22023';
  end if;
  select coalesce(array_agg(distinct lower(btrim(x))), '{}') into v_addresses
    from unnest(p_emails) x where x is not null;
  if cardinality(v_addresses) > 0
     and not auth.take_client_slots('check_import_emails', 'user:' || auth.uid()::text,
                                    cardinality(v_addresses), 1000, 100) then
    raise exception 'Too many address checks. Please try again later.' using errcode = 'PT429';
  end if;
  return query
    select e.address,
           exists (select 1 from public.users u
                   where lower(u.email) = e.address and u.association_id is not null)
           or exists (select 1 from public.association_join_requests r
                      where r.status = 'approved' and r.association_id = p_association_id
                        and lower(r.email) = e.address),
           exists (select 1 from public.association_join_requests r
                   where r.status = 'pending' and r.association_id = p_association_id
                     and lower(r.email) = e.address)
      from unnest(v_addresses) e(address);
end
$$;
revoke execute on function public.check_import_emails(text[], uuid) from public;
grant execute on function public.check_import_emails(text[], uuid) to authenticated, service_role;

-- A request filed by anyone but the association's officers is limited per client (a burst of
-- 20, then 10 a minute) and per association (50, then 30 a minute); no request is filed for an
-- address that already belongs to a member of the association.
create or replace function kelmar.join_requests_filing_guard() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if exists (select 1 from public.users u
             where u.association_id = new.association_id
               and lower(u.email) = lower(btrim(new.email))) then
    raise exception 'This email already belongs to a member of this association.'
      using errcode = '23505';
  end if;
  if not kelmar.has_role_in(new.association_id, array['assoc_admin', 'secretary']) then
    if not auth.take_client_slot('join_request', auth.client_address(), 20, 10) then
      raise exception 'Too many join requests. Please try again later.' using errcode = 'PT429';
    end if;
    if not auth.take_client_slot('join_request_association', new.association_id::text, 50, 30)
    then
      raise exception 'This association receives too many join requests. Please try again later.'
        using errcode = 'PT429';
    end if;
  end if;
  return new;
end
$$;
revoke execute on function kelmar.join_requests_filing_guard() from public;
create trigger association_join_requests_20_filing before insert
  on public.association_join_requests
  for each row when (current_user in ('anon', 'authenticated'))
  execute function kelmar.join_requests_filing_guard();
